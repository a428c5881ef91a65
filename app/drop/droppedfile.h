#pragma once

#include <QString>

// What a file dropped onto the window is, told by its content as well as its name (a PDF, a
// photo the decoders cannot read or a zip must never become the text that the next quick save
// writes over).
enum class DroppedFileKind {
    Picture,           // opens as the picture
    Text,              // opens as the text
    UnreadablePicture, // a picture in a format none of the decoders reads (HEIC, for one)
    Neither,           // neither a picture nor a text
};

struct DroppedFile {
    DroppedFileKind kind = DroppedFileKind::Neither;
    QString typeName; // the content type found, as the box names it ("image/heic")
};

// A name the picture decoders take, and a PDF, is a picture (its decoder checks the content);
// otherwise the content type decides: picture types open as pictures where a decoder reads them,
// text types and unknown files without a NUL byte in their first 64 KiB as texts.
DroppedFile classifyDroppedFile(const QString &path);

// The box for a file that is opened neither way.
QString droppedFileRefusal(const QString &path, const DroppedFile &file);
