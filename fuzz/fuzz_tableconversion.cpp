// The table conversion of any text with any separator. The first byte chooses the separator's
// length (0 to 4 bytes), the next bytes are the separator, the rest is the pane's text.
#include "app/export/tableconversion.h"
#include "app/records/fields.h"
#include "propertycheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Non-overlapping occurrences, left to right, as the conversion counts them.
int occurrences(QByteArrayView line, QByteArrayView separator) {
    if (separator.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype from = 0; (from = line.indexOf(separator, from)) >= 0; from += separator.size())
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t separatorLength = std::min<std::size_t>(data[0] % 5, size - 1);
    const QByteArrayView separator(reinterpret_cast<const char *>(data) + 1,
                                   qsizetype(separatorLength));
    const QByteArrayView text(reinterpret_cast<const char *>(data) + 1 + separatorLength,
                              qsizetype(size - 1 - separatorLength));

    QByteArray expected;    // the table rebuilt line by line from the single-line conversion
    QByteArray joinedLines; // the lines reported, joined again by LF
    int nextIndex = 0;
    const QByteArray table = toTable(text, separator, [&](const ConvertedLine &converted) {
        check(converted.lineIndex == nextIndex++);
        check(!converted.line.contains('\n'));
        const int separators = occurrences(converted.line, separator);
        check(converted.fieldCount == separators + 1);
        // Two quotes around the line, and two more around every separator.
        check(converted.tableLine.size() == converted.line.size() + 2 + 2 * separators);
        check(converted.tableLine.front() == '"' && converted.tableLine.back() == '"');
        const TableLine single = toTableLine(converted.line, separator);
        check(single.text == converted.tableLine && single.fieldCount == converted.fieldCount);
        // The typing aids split the line as the export does: the fields joined by the
        // separator give the line back, and every caret lies in one of them.
        check(fieldCount(converted.line, separator) == converted.fieldCount);
        QByteArray rejoined;
        for (int index = 0; index < converted.fieldCount; ++index) {
            const std::optional<FieldSpan> span = fieldSpan(converted.line, separator, index);
            check(span.has_value());
            if (index > 0)
                rejoined += separator;
            rejoined += converted.line.sliced(span->begin, span->end - span->begin);
            for (qsizetype at = span->begin; at <= span->end; ++at)
                check(fieldIndexAt(converted.line, separator, at) == index);
        }
        check(rejoined == converted.line);
        check(!fieldSpan(converted.line, separator, converted.fieldCount));
        expected += single.text;
        expected += "\r\n";
        if (converted.lineIndex > 0)
            joinedLines += '\n';
        joinedLines += converted.line;
    });
    check(table == expected);
    // Every byte of the text is in some line; only a final line break opens no further one.
    QByteArrayView whole = text;
    if (whole.endsWith('\n'))
        whole.chop(1);
    check(joinedLines == whole);
    return 0;
}
