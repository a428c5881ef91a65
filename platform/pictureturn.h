#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace platform {

// Turning pictures upright (their orientation tag) and by the user's quarter turns.

// The picture as its orientation tag says it is seen: mirrored or flipped first, then turned a
// quarter clockwise, as the tag's eight values are defined. Flips happen in place.
QImage orientedPicture(QImage picture, QImageIOHandler::Transformations orientation);
QSize orientedSize(QSize size, QImageIOHandler::Transformations orientation);

// The picture turned clockwise by quarter turns (any integer; four make a whole turn).
QImage turnedPicture(QImage picture, int quarterTurns);
QSize turnedSize(QSize size, int quarterTurns);

} // namespace platform
