#include "platform/picturetone.h"

#include <QPainter>
#include <QtMath>

namespace platform {

namespace {

inline QRgb lookedUp(QRgb pixel, const ToneTable &table) {
    const int red = table.red[qRed(pixel)];
    const int green = table.green[qGreen(pixel)];
    const int blue = table.blue[qBlue(pixel)];
    if (!table.grey)
        return (pixel & 0xff000000u) | (uint(red) << 16) | (uint(green) << 8) | uint(blue);
    const uint grey = table.greyCurve[greyOf(red, green, blue)];
    return (pixel & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
}

// The opaque pictures' loop, kept apart: it is what every paint of a page goes through.
template <bool Grey> void lookUpOpaqueLine(QRgb *pixel, int count, const ToneTable &table) {
    const quint8 *red = table.red.data(), *green = table.green.data(), *blue = table.blue.data();
    const quint8 *greyCurve = table.greyCurve.data();
    for (QRgb *end = pixel + count; pixel != end; ++pixel) {
        const QRgb p = *pixel;
        const uint r = red[(p >> 16) & 0xff], g = green[(p >> 8) & 0xff], b = blue[p & 0xff];
        if constexpr (Grey) {
            const uint grey = greyCurve[greyOf(int(r), int(g), int(b))];
            *pixel = (p & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
        } else {
            *pixel = (p & 0xff000000u) | (r << 16) | (g << 8) | b;
        }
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
    for (int y = part.top(); y <= part.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y)) + part.left();
        if (format == QImage::Format_RGB32) {
            if (table.grey)
                lookUpOpaqueLine<true>(line, part.width(), table);
            else
                lookUpOpaqueLine<false>(line, part.width(), table);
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

void TonedDrawing::setTable(const ToneTable &table) {
    m_table = table;
    m_active = !table.isIdentity();
    if (!m_active)
        m_buffer = QImage(); // nothing to keep it for
}

void TonedDrawing::draw(QPainter &painter, QRect part, QRect target, const QImage &source) {
    const qreal ratio = painter.device()->devicePixelRatio();
    const QSize pixels(qCeil(part.width() * ratio), qCeil(part.height() * ratio));
    const QImage::Format format =
        source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (m_buffer.format() != format || m_buffer.width() < pixels.width() ||
        m_buffer.height() < pixels.height()) {
        const QSize size =
            m_buffer.format() == format ? pixels.expandedTo(m_buffer.size()) : pixels;
        m_buffer = QImage();
        m_buffer = QImage(size, format);
    }
    if (m_buffer.isNull()) {
        // No memory for the buffer: the page is still shown, as it is.
        painter.save();
        painter.setClipRect(part);
        painter.drawImage(target, source);
        painter.restore();
        return;
    }
    // A view of the buffer just the part's size, so that the scaling is clipped by the device.
    QImage view(m_buffer.bits(), pixels.width(), pixels.height(), m_buffer.bytesPerLine(), format);
    view.setDevicePixelRatio(ratio);
    {
        QPainter into(&view);
        // Where the picture leaves pixels uncovered (its transparent parts, a fractional edge),
        // nothing of an earlier paint may show.
        if (format != QImage::Format_RGB32 || ratio != qFloor(ratio)) {
            into.setCompositionMode(QPainter::CompositionMode_Source);
            into.fillRect(QRect(QPoint(0, 0), part.size()), Qt::transparent);
            into.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        into.setRenderHint(QPainter::SmoothPixmapTransform, false);
        into.translate(-part.topLeft());
        if (target.size() == source.size())
            into.drawImage(part.topLeft(), source, part.translated(-target.topLeft()));
        else
            into.drawImage(target, source);
    }
    applyToneTable(view, view.rect(), m_table);
    painter.drawImage(part.topLeft(), view);
}

} // namespace platform
