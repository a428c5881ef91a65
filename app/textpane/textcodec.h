#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// UTF-8 bytes as text: each ill-formed sequence (its longest valid-looking start, or one stray
// byte) becomes one "?", also one cut short at the end. A byte-order mark stays a character.
QString decodeUtf8(QByteArrayView bytes);

// A text file's bytes as the pane's text: LF, CR and CR LF each end a line; ill-formed UTF-8 as
// in decodeUtf8, except that a sequence cut short by the end of the file is dropped; the text
// ends at the first NUL byte; a byte-order mark is kept.
QString decodeTextFile(QByteArrayView bytes);

// The pane's text as a text file: UTF-8, every line break written as CR LF, nothing added.
QByteArray encodeTextFile(const QString &paneText);
