#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The ditto of a record line: the field of the line above with the index of the field the caret
// is in, inserted at the caret. Offsets are bytes of the lines' UTF-8 text.
struct DittoEdit {
    qsizetype insertAt = 0;   // where the field above goes in the line
    QByteArray text;          // the field above (may be empty)
    qsizetype caretAfter = 0; // the end of the caret's field in the line after the insertion
};

// None when the line above has no such field. A caret inside a separator of several bytes
// inserts before that separator, which stays whole.
std::optional<DittoEdit> dittoEdit(QByteArrayView lineAbove, QByteArrayView line, qsizetype caret,
                                   QByteArrayView separator);
