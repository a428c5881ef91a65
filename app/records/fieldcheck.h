#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// The live field-count check of typed records: a line whose field count differs from the nearest
// non-empty line above it. Empty lines are neither checked nor compared with. A pane paragraph
// is given as its UTF-8 text with its typed line separators as '\n', since the export counts
// those as line breaks too.

// The field count the next line below a paragraph is compared with: that of the paragraph's
// last non-empty line; none when all its lines are empty.
std::optional<int> fieldsForBelow(QByteArrayView paragraph, QByteArrayView separator);

struct FieldMismatch {
    int lineInParagraph = 0; // zero-based; almost always 0
    int fields = 0;          // the line's own count
    int expected = 0;        // the count of the nearest non-empty line above
};

// The paragraph's first line that differs; fieldsAbove is fieldsForBelow of the paragraphs
// above (none at the top of the text, or below empty lines only).
std::optional<FieldMismatch> firstMismatch(QByteArrayView paragraph, std::optional<int> fieldsAbove,
                                           QByteArrayView separator);

// A marked line as a screen reader reads it: its one-based number in the pane and the counts.
struct MarkedLine {
    int number = 0;
    int fields = 0;
    int expected = 0;
};
// What the pane says of its marked lines; `more` lines beyond those listed. Empty without marks.
QString markedLinesDescription(const QList<MarkedLine> &listed, int more);
