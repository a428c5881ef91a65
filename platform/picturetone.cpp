#include "platform/picturetone.h"

#include <QPaintEngine>
#include <QPainter>

namespace platform {

namespace {

// The curves moved to their channel's place in a pixel, so a lookup is a load and an or.
struct PlacedCurves {
    std::array<quint32, 256> red, green, blue;
    explicit PlacedCurves(const ToneTable &table) {
        for (int value = 0; value < 256; ++value) {
            red[value] = quint32(table.red[value]) << 16;
            green[value] = quint32(table.green[value]) << 8;
            blue[value] = table.blue[value];
        }
    }
};

inline QRgb lookedUp(QRgb pixel, const ToneTable &table) {
    const int red = table.red[qRed(pixel)];
    const int green = table.green[qGreen(pixel)];
    const int blue = table.blue[qBlue(pixel)];
    if (!table.grey)
        return (pixel & 0xff000000u) | (uint(red) << 16) | (uint(green) << 8) | uint(blue);
    const uint grey = table.greyCurve[greyOf(red, green, blue)];
    return (pixel & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
}

// The loop every paint of an opaque page goes through: kept to loads, ors and stores.
void lookUpOpaque(QRgb *pixel, int count, const PlacedCurves &curves) {
    const quint32 *red = curves.red.data(), *green = curves.green.data();
    const quint32 *blue = curves.blue.data();
    for (QRgb *end = pixel + count; pixel != end; ++pixel) {
        const QRgb p = *pixel;
        *pixel =
            (p & 0xff000000u) | red[(p >> 16) & 0xff] | green[(p >> 8) & 0xff] | blue[p & 0xff];
    }
}

} // namespace

ToneTable::Curve ToneTable::straight() {
    Curve curve;
    for (int value = 0; value < 256; ++value)
        curve[value] = quint8(value);
    return curve;
}

ToneTable ToneTable::identity() {
    const Curve same = straight();
    return ToneTable{same, same, same, false, same};
}

bool ToneTable::isIdentity() const {
    const Curve same = straight();
    return !grey && red == same && green == same && blue == same;
}

void applyToneTable(QImage &image, QRect part, const ToneTable &table) {
    part &= image.rect();
    if (part.isEmpty())
        return;
    const QImage::Format format = image.format();
    Q_ASSERT(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
             format == QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const PlacedCurves curves(table);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y)) + part.left();
        if (!table.grey && !premultiplied) {
            lookUpOpaque(line, part.width(), curves);
            continue;
        }
        for (QRgb *pixel = line, *end = line + part.width(); pixel != end; ++pixel) {
            const int alpha = qAlpha(*pixel);
            if (!premultiplied || alpha == 255)
                *pixel = lookedUp(*pixel, table);
            else if (alpha != 0)
                *pixel = qPremultiply(lookedUp(qUnpremultiply(*pixel), table));
        }
    }
}

bool toneDrawnPart(QPainter &painter, QRect part, const ToneTable &table) {
    // Widgets are painted into their window's backing store, a grab into a pixmap's image: on
    // every raster system the painting lands in a QImage, which is looked up here in place.
    const QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // From the painter's coordinates to the image's pixels: the widget's place in the window and
    // the screen's pixel ratio. Edges are rounded alike for neighbouring parts, so no pixel is
    // looked up twice at a fractional ratio.
    const QTransform &toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF mapped = toDevice.mapRect(QRectF(part));
    const QRect pixels(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                       QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
    applyToneTable(*image, pixels, table);
    return true;
}

} // namespace platform
