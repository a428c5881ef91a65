/*
 * Picks the image a paint draws from: the picture itself, a copy thinned by a power of two, or a
 * copy at exactly the drawn size. When there is no memory for a copy, the larger source before it
 * is used instead. The result refers to the caller's picture or to a copy held by the object, so
 * it must be used before the next forDrawing() or clear().
 */
#include "platform/drawncopy.h"

#include <QList>
#include <QPainter>

namespace platform {

QImage reducedCopy(const QImage &picture, int factor) {
    const int width = picture.width() / factor;
    const int height = picture.height() / factor;
    if (width <= 0 || height <= 0)
        return QImage();
    const bool direct = picture.format() == QImage::Format_RGB32 ||
                        picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage::Format format =
        direct ? picture.format()
               : (picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    QImage reduced(width, height, format);
    if (reduced.isNull())
        return QImage(); // no memory for it: the picture itself is drawn
    const QList<QRgb> colours = picture.colorTable();
    for (int y = 0; y < height; ++y) {
        const int sourceY = y * factor + factor / 2;
        // Declared outside the branch because line points into its pixels until the row is copied.
        QImage converted;
        const QRgb *line;
        if (direct) {
            line = reinterpret_cast<const QRgb *>(picture.constScanLine(sourceY));
        } else {
            // Wraps one source line without copying it, so only the lines that are kept get
            // converted.
            QImage one(picture.constScanLine(sourceY), picture.width(), 1, picture.bytesPerLine(),
                       picture.format());
            if (!colours.isEmpty())
                one.setColorTable(colours);
            converted = one.convertToFormat(format);
            line = reinterpret_cast<const QRgb *>(converted.constScanLine(0));
        }
        auto *out = reinterpret_cast<QRgb *>(reduced.scanLine(y));
        for (int x = 0, sourceX = factor / 2; x < width; ++x, sourceX += factor)
            out[x] = line[sourceX];
    }
    return reduced;
}

// A 4000x3000 picture drawn at 900x700 gives 4: a quarter, 1000x750, still covers it; an eighth,
// 500x375, does not. The factor stops at 64.
int DrawnCopy::factorFor(QSize picture, QSize drawnDevicePixels) {
    if (drawnDevicePixels.isEmpty())
        return 1;
    int factor = 1;
    while (factor < 64 && picture.width() / (factor * 2) >= drawnDevicePixels.width() &&
           picture.height() / (factor * 2) >= drawnDevicePixels.height())
        factor *= 2;
    return factor;
}

DrawnCopy::Source DrawnCopy::forDrawing(const QImage &picture, QSize drawnDevicePixels,
                                        const ToneTable *tone) {
    const int factor = factorFor(picture.size(), drawnDevicePixels);
    if (factor > 1 && (picture.cacheKey() != m_pictureKey || factor != m_factor)) {
        m_copy = QImage(); // the old one goes before the new one is made
        m_copy = reducedCopy(picture, factor);
        // Recorded even when the copy came out null, so a failed allocation is not tried again at
        // every paint.
        m_pictureKey = picture.cacheKey();
        m_factor = factor;
    }
    // The copy made for smaller zoom values stays for their return.
    const QImage &reduced = factor == 1 || m_copy.isNull() ? picture : m_copy;
    const bool again = drawnDevicePixels == m_lastDrawn;
    m_lastDrawn = drawnDevicePixels;
    const QImage::Format format = reduced.format();
    // A sized copy is made only from the second paint in a row at one size; 3840x2160 is within
    // the pixel limit, 4096x2160 is over it.
    if (!again || reduced.size() == drawnDevicePixels ||
        qint64(drawnDevicePixels.width()) * drawnDevicePixels.height() > kSizedCopyPixels ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)) {
        if (!again)
            m_sized = QImage(); // a zoom step: another size from now on
        return {reduced, false};
    }
    const std::optional<ToneTable> wantedTone =
        tone ? std::optional<ToneTable>(*tone) : std::nullopt;
    // The key of the reduced image changes with the picture and with the factor, so one comparison
    // covers both.
    if (m_sized.size() != drawnDevicePixels || m_sizedKey != reduced.cacheKey() ||
        m_sizedTone != wantedTone) {
        m_sized = QImage(drawnDevicePixels, format);
        if (m_sized.isNull())
            return {reduced, false}; // no memory for it: scaled at each paint
        m_sized.fill(Qt::transparent);
        QPainter painter(&m_sized);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(m_sized.rect(), reduced);
        painter.end();
        if (tone)
            applyToneTable(m_sized, m_sized.rect(), *tone);
        m_sizedKey = reduced.cacheKey();
        m_sizedTone = wantedTone;
    }
    return {m_sized, tone != nullptr};
}

} // namespace platform
