/*
 * Counts fields line by line and carries the last non-empty line's count forward as the expected
 * one. fieldsForBelow yields that count for a paragraph, and firstMismatch takes it as the start
 * for the next. markedLinesDescription words the results for listed lines.
 */
#include "app/records/fieldcheck.h"
#include "app/records/fields.h"

namespace {

// Calls visit(line) for each line of the paragraph, in order.
template <typename Visit> void forEachLine(QByteArrayView paragraph, Visit visit) {
    // Text ending in '\n' gives a last empty line, and an empty paragraph gives one empty line.
    qsizetype from = 0;
    while (true) {
        const qsizetype end = paragraph.indexOf('\n', from);
        if (end < 0) {
            visit(paragraph.sliced(from));
            return;
        }
        visit(paragraph.sliced(from, end - from));
        from = end + 1;
    }
}

} // namespace

std::optional<int> fieldsForBelow(QByteArrayView paragraph, QByteArrayView separator) {
    std::optional<int> last;
    forEachLine(paragraph, [&](QByteArrayView line) {
        if (!line.isEmpty())
            last = fieldCount(line, separator);
    });
    return last;
}

std::optional<FieldMismatch> firstMismatch(QByteArrayView paragraph, std::optional<int> fieldsAbove,
                                           QByteArrayView separator) {
    std::optional<FieldMismatch> found;
    int index = 0;
    forEachLine(paragraph, [&](QByteArrayView line) {
        // Counted before the early return, so empty lines keep their place in the numbering.
        const int lineIndex = index++;
        if (line.isEmpty() || found)
            return;
        const int fields = fieldCount(line, separator);
        if (fieldsAbove && *fieldsAbove != fields)
            found = FieldMismatch{lineIndex, fields, *fieldsAbove};
        fieldsAbove = fields;
    });
    return found;
}

QString markedLinesDescription(const QList<MarkedLine> &listed, int more) {
    if (listed.isEmpty())
        return QString();
    QStringList parts{QStringLiteral("Число полей не как в строке выше.")};
    for (const MarkedLine &line : listed) {
        parts << QStringLiteral("Строка %1: полей %2, в строке выше %3.")
                     .arg(line.number)
                     .arg(line.fields)
                     .arg(line.expected);
    }
    // Only a positive remainder adds the closing sentence.
    if (more > 0)
        parts << QStringLiteral("Отмеченных строк ещё: %1.").arg(more);
    return parts.join(QLatin1Char(' '));
}
