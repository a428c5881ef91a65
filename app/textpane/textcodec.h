#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// UTF-8 bytes as text: each ill-formed sequence (its longest valid-looking start, or one stray
// byte) becomes one "?", also one cut short at the end. A byte-order mark stays a character.
QString decodeUtf8(QByteArrayView bytes);

// The marks that stand in the pane for what a text file holds but the pane cannot show: every
// NUL byte, and every byte of an ill-formed UTF-8 sequence.
inline constexpr char16_t kNulMark = u'\u2400';
inline constexpr char16_t kInvalidByteMark = u'\uFFFD';

struct DecodedTextFile {
    QString text;
    // The pane's line (from 1) of the first mark; 0 when the file is plain UTF-8 text.
    qsizetype firstMarkedLine = 0;
};

// A text file's bytes as the pane's text: LF, CR and CR LF each end a line; nothing is lost, as
// NULs and ill-formed UTF-8 become marks, also a sequence cut short by the end of the file; a
// byte-order mark is kept.
DecodedTextFile decodeTextFile(QByteArrayView bytes);

// The pane's text as a text file: UTF-8, every line break written as CR LF, nothing added.
QByteArray encodeTextFile(const QString &paneText);
