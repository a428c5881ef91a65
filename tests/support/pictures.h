#pragma once

#include "tests/support/handwrittenpdf.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace testsupport {

// The picture in a file format's bytes, as Qt writes it.
QByteArray encoded(const QImage &picture, const char *format);

// A JPEG with an Exif segment holding just the orientation tag (1 to 8), right after its start.
QByteArray withOrientationTag(const QByteArray &jpeg, int orientation);

// A blue picture with a red square marker in its top-left corner, a quarter of its shorter
// side wide: where the marker ends up tells how the picture was turned or mirrored.
QImage markedPicture(QSize size);
// The corner of a drawn picture that holds the marker: "top-left", "top-right",
// "bottom-left", "bottom-right", or "none" when not exactly one corner is red.
QString markerCorner(const QImage &picture);

// Every pixel a colour of its own, from a fixed sequence for the seed: a picture in which any
// pixel drawn from the wrong place shows.
QImage noisePicture(QSize size, quint32 seed);

// A TIFF of several pages, uncompressed RGB, one strip each, as archival scanners write them.
QByteArray multiPageTiff(const QList<QImage> &pages);
// A PDF with one picture filling each page, 72 points per pixel of it (Qt's PDF writer).
QByteArray pdfOfPictures(const QList<QImage> &pages);

// The colours agree within what JPEG's compression changes.
bool nearColour(QColor actual, QColor expected);

} // namespace testsupport
