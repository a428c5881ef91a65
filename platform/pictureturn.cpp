/*
 * Turns pictures by an orientation tag or by quarter turns, and tells the size that results. Each
 * picture function has a size counterpart that decides on the same condition, so change both
 * together; mirroring and half turns leave the size alone.
 */
#include "platform/pictureturn.h"

#include <QTransform>

namespace platform {

namespace {

// The remainder keeps the sign of a negative turn, so 4 is added and the remainder taken again: -1
// stays -1, then becomes 3; 5 becomes 1, then 5, then 1.
int normalisedQuarters(int quarterTurns) {
    return ((quarterTurns % 4) + 4) % 4;
}

} // namespace

QImage orientedPicture(QImage picture, QImageIOHandler::Transformations orientation) {
    const bool mirror = orientation & QImageIOHandler::TransformationMirror;
    const bool flip = orientation & QImageIOHandler::TransformationFlip;
    if (mirror || flip)
        picture.mirror(mirror, flip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        return turnedPicture(std::move(picture), 1);
    return picture;
}

QSize orientedSize(QSize size, QImageIOHandler::Transformations orientation) {
    return orientation & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

QImage turnedPicture(QImage picture, int quarterTurns) {
    switch (normalisedQuarters(quarterTurns)) {
    case 1:
        return picture.transformed(QTransform().rotate(90));
    case 2:
        picture.mirror(true, true); // in place: no second copy of a large picture
        return picture;
    case 3:
        return picture.transformed(QTransform().rotate(270));
    default:
        return picture;
    }
}

QSize turnedSize(QSize size, int quarterTurns) {
    return normalisedQuarters(quarterTurns) % 2 ? size.transposed() : size;
}

} // namespace platform
