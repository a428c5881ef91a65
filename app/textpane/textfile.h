#pragma once

#include "app/textpane/textcodec.h"

#include <QString>

// The largest text file the pane opens: beyond it the editor would need several times the
// file's size in memory, so it is refused with a clear message.
inline constexpr qint64 kMaxTextFileBytes = qint64(512) * 1024 * 1024;

// The text file at a UTF-8 path as the pane's text, with where it is not plain UTF-8 text. Only
// a regular file is read: a FIFO, a folder or a device raises "Unable to open file", as does a
// missing file.
DecodedTextFile readTextFile(const QString &utf8Path);

// Writes the pane's text to the file at a UTF-8 path, replacing it only once all is written.
void writeTextFile(const QString &utf8Path, const QString &paneText);
