#include "app/export/tableconversion.h"
#include "app/records/fields.h"

#include <cstring>

namespace {

// Room enough for a line's table line: each separator found adds two quotes.
qsizetype tableLineBound(qsizetype lineLength, QByteArrayView separator) {
    return lineLength + 2 + (separator.isEmpty() ? 0 : 2 * (lineLength / separator.size()));
}

// Writes the table line of [line, end) at out, which has tableLineBound bytes of room; returns
// the end of what was written.
char *writeTableLine(char *out, const char *line, const char *end, QByteArrayView separator,
                     int &fieldCount) {
    fieldCount = 1;
    *out++ = '"';
    if (!separator.isEmpty()) {
        while (const char *hit = line == end ? nullptr : findSeparator(line, end, separator)) {
            std::memcpy(out, line, std::size_t(hit - line));
            out += hit - line;
            *out++ = '"';
            std::memcpy(out, separator.data(), std::size_t(separator.size()));
            out += separator.size();
            *out++ = '"';
            ++fieldCount;
            line = hit + separator.size();
        }
    }
    if (line != end)
        std::memcpy(out, line, std::size_t(end - line));
    out += end - line;
    *out++ = '"';
    return out;
}

} // namespace

int appendTableLine(QByteArray &out, QByteArrayView line, QByteArrayView separator) {
    const qsizetype start = out.size();
    out.resize(start + tableLineBound(line.size(), separator));
    int fieldCount = 1;
    const char *written = writeTableLine(out.data() + start, line.data(), line.data() + line.size(),
                                         separator, fieldCount);
    out.resize(written - out.constData());
    return fieldCount;
}

TableLine toTableLine(QByteArrayView line, QByteArrayView separator) {
    TableLine result;
    result.fieldCount = appendTableLine(result.text, line, separator);
    return result;
}

QByteArray toTable(QByteArrayView text, QByteArrayView separator,
                   const ConvertedLineReport &onLine) {
    // One buffer for the whole table, written through a pointer: quotes and line ends add a
    // few bytes a line, and a separator-dense text makes it grow.
    QByteArray out;
    const auto growTo = [&out](qsizetype size) {
        out.reserve(size); // exactly: resize alone would over-allocate a large buffer
        out.resize(size);
    };
    growTo(text.isEmpty() ? 0 : text.size() + text.size() / 4 + 64);
    qsizetype used = 0;
    const char *rest = text.data();
    const char *const end = rest + text.size();
    for (int lineIndex = 0; rest != end; ++lineIndex) {
        const char *lineEnd =
            static_cast<const char *>(std::memchr(rest, '\n', std::size_t(end - rest)));
        if (!lineEnd)
            lineEnd = end;
        const qsizetype room = tableLineBound(lineEnd - rest, separator) + 2;
        if (out.size() - used < room)
            growTo(qMax(used + room, out.size() + out.size() / 2));
        char *const start = out.data() + used;
        int fieldCount = 1;
        char *written = writeTableLine(start, rest, lineEnd, separator, fieldCount);
        if (onLine)
            onLine({lineIndex, QByteArrayView(rest, lineEnd), QByteArrayView(start, written),
                    fieldCount});
        *written++ = '\r';
        *written++ = '\n';
        used = written - out.constData();
        rest = lineEnd == end ? end : lineEnd + 1;
    }
    out.resize(used);
    return out;
}

QString fieldCountWarning(int lineIndex, int previousCount, int currentCount) {
    return QStringLiteral("Количество разделителей в строке №") + QString::number(lineIndex) +
           QStringLiteral(" не совпадает с предыдущей\r\nВ прежней: ") +
           QString::number(previousCount) + QStringLiteral("  В текущей") +
           QString::number(currentCount);
}
