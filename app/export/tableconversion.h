#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// A pane line as a table line: the line's bytes between double quotes, every occurrence of the
// separator (matched as a whole byte string, left to right, without overlap) replaced by double
// quote, separator, double quote. Typed double quotes stay as they are; nothing is trimmed.
struct TableLine {
    QByteArray text;    // without the line break
    int fieldCount = 1; // separators found + 1
};
TableLine toTableLine(QByteArrayView line, QByteArrayView separator);

// The same conversion appended to out; returns the field count. An empty separator never matches.
int appendTableLine(QByteArray &out, QByteArrayView line, QByteArrayView separator);

// What the whole-text walk reports after converting each line.
struct ConvertedLine {
    int lineIndex;            // zero-based
    QByteArrayView line;      // the text's line without its line break
    QByteArrayView tableLine; // its table line without CR LF; valid only during the report
    int fieldCount;
};
using ConvertedLineReport = std::function<void(const ConvertedLine &)>;

// The whole text as a table: one table line ended by CR LF for each of the text's own lines
// (split at '\n'). A final line break opens no further line, and an empty text has none.
// onLine, when given, sees every line right after its conversion, in order.
QByteArray toTable(QByteArrayView text, QByteArrayView separator,
                   const ConvertedLineReport &onLine = {});

// The warning for a line whose field count differs from the line before it.
QString fieldCountWarning(int lineIndex, int previousCount, int currentCount);
