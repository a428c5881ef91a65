#pragma once

#include <QByteArrayView>
#include <optional>

// The fields of a typed record line, split by the table export's own rule: the separator is
// matched as a whole byte string, left to right, without overlap; an empty separator never
// matches, so the line is one field. Double quotes are bytes like any other. Offsets are bytes of
// the line's UTF-8 text.

// The first occurrence of a non-empty separator in [from, end), or nullptr.
const char *findSeparator(const char *from, const char *end, QByteArrayView separator);

// Separators found + 1.
int fieldCount(QByteArrayView line, QByteArrayView separator);

struct FieldSpan {
    qsizetype begin = 0; // first byte of the field
    qsizetype end = 0;   // one past its last byte: where the next separator starts
};

// The zero-based index of the field a caret at byte offset `at` is in: the separators that end
// at or before it. A caret inside a separator of several bytes is still in the field before it.
int fieldIndexAt(QByteArrayView line, QByteArrayView separator, qsizetype at);

// Where field `index` lies in the line; none when the line has fewer fields.
std::optional<FieldSpan> fieldSpan(QByteArrayView line, QByteArrayView separator, int index);
