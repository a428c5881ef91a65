#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace platform {

// The most memory one decoded picture may take. Qt's own default (128 MB) refuses an ordinary
// 48-megapixel page; anything larger than this is refused with a clear message instead.
inline constexpr qint64 kPictureMemoryLimit = qint64(2048) << 20;

// Loads a picture file the way the original platform's loader did: the decoder is chosen by the
// file's extension alone, case-insensitively; a name without an extension goes to the first
// decoder that accepts the content. The picture comes upright, as its orientation tag says. An
// empty file named like a picture gives an empty picture. Every failure throws PlatformError with
// the text to show: "Unable to open file "%s"", "Unknown picture extension", "Unknown picture
// format", "JPEG error", or the other decoders' and the memory limit's own texts.
// imageIndex picks one picture of a file that holds several (a TIFF's pages), 0 for the first;
// only that one is decoded.
QImage loadPictureFile(const QString &utf8Path, int imageIndex = 0);

// A picture decoded for the screen: a large JPEG only at the reduced scale the screen needs.
struct PictureForView {
    QImage picture;                     // upright: the whole picture or its reduced decode
    QSize fullSize;                     // the whole picture's upright size
    std::function<QImage()> decodeFull; // set when `picture` is the reduced decode
};

// Told, as the file is read, how far (bytes read so far, of the file's size); answering false
// stops the decode, which then throws PlatformError. Called on the decoding thread.
using ReadProgress = std::function<bool(qint64 bytesRead, qint64 fileSize)>;

// As loadPictureFile, but a JPEG is decoded at 1/scale (2, 4 or 8: libjpeg's scaling while
// decoding) when scaleFor(its upright size) asks for it; the whole waits for decodeFull. The
// memory limit still applies to the whole picture. Safe on any thread; scaleFor and progress
// are called on the calling one.
PictureForView loadPictureForView(const QString &utf8Path,
                                  const std::function<int(QSize)> &scaleFor, int imageIndex = 0,
                                  const ReadProgress &progress = {});

// A JPEG stored within another file (a scanned page inside a PDF): the bytes [start, start +
// length) of the file, decoded as loadPictureForView decodes a JPEG file. Its orientation tag
// is not applied: the file around it says how it is drawn.
PictureForView loadJpegWithinForView(const QString &utf8Path, qint64 start, qint64 length,
                                     const std::function<int(QSize)> &scaleFor,
                                     const ReadProgress &progress = {});
// The whole of such a JPEG.
QImage loadJpegWithin(const QString &utf8Path, qint64 start, qint64 length);

// How many pictures the file holds: a TIFF's pages, 1 for any other picture (and for an empty
// file). Reads no picture data. Throws as loadPictureFile would when the file cannot be opened
// or its extension is unknown.
int pictureCount(const QString &utf8Path);

// Throws the memory limit's own text when a picture of this size cannot be held.
void checkWholePictureFits(QSize size, QImage::Format format);

// True when the name ends in an extension that one of the decoders takes.
bool hasPictureExtension(const QString &path);

} // namespace platform
