#pragma once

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

// The colours agree within what JPEG's compression changes.
bool nearColour(QColor actual, QColor expected);

} // namespace testsupport
