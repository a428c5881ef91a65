#include "platform/picturetone.h"

#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtMath>

#include <atomic>
#include <functional>
#include <memory>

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

// The loop every paint of a page goes through: for an opaque pixel just loads, ors and a store.
// Translucent ones (premultiplied) are looked up by their own colour.
template <bool Premultiplied, bool Grey>
void lookUpLine(QRgb *pixel, int count, const PlacedCurves &curves, const ToneTable &table) {
    const quint32 *red = curves.red.data(), *green = curves.green.data();
    const quint32 *blue = curves.blue.data();
    for (QRgb *end = pixel + count; pixel != end; ++pixel) {
        const QRgb p = *pixel;
        if (Premultiplied && p < 0xff000000u) {
            if (qAlpha(p) != 0)
                *pixel = qPremultiply(lookedUp(qUnpremultiply(p), table));
        } else if constexpr (Grey) {
            *pixel = lookedUp(p, table);
        } else {
            *pixel =
                (p & 0xff000000u) | red[(p >> 16) & 0xff] | green[(p >> 8) & 0xff] | blue[p & 0xff];
        }
    }
}

// Below this, a second thread costs more than it saves.
constexpr qint64 kSharedPixels = 1 << 16;
constexpr int kBandRows = 16;

// Rows [top, bottom) of a part, done in bands of rows by the calling thread and, when the pool
// has a thread free at once, by that one too: whoever is free takes the next band. The caller
// never waits for the helper to start; once every band is taken it waits only for a band the
// helper is still doing, so the helper never touches an image after the caller has returned.
class SharedBands {
public:
    using Step = std::function<void(int top, int bottom)>;
    SharedBands(Step step, int top, int bottom)
        : m_step(std::move(step)), m_top(top), m_bottom(bottom),
          m_bands((bottom - top + kBandRows - 1) / kBandRows) {}

    static void run(Step step, int top, int bottom, qint64 pixels) {
        auto job = std::make_shared<SharedBands>(std::move(step), top, bottom);
        if (pixels >= kSharedPixels)
            QThreadPool::globalInstance()->tryStart([job] { job->work(); });
        job->work();
        job->waitUntilDone();
    }

    void work() {
        for (int band; (band = m_nextBand.fetch_add(1)) < m_bands;) {
            const int top = m_top + band * kBandRows;
            m_step(top, qMin(top + kBandRows, m_bottom));
            if (m_doneBands.fetch_add(1) + 1 == m_bands) {
                const QMutexLocker lock(&m_mutex); // the waiter checks and sleeps under it
                m_allDone.wakeAll();
            }
        }
    }
    void waitUntilDone() {
        if (m_doneBands.load() == m_bands)
            return; // the usual case: the caller did the last band itself
        QMutexLocker lock(&m_mutex);
        while (m_doneBands.load() < m_bands)
            m_allDone.wait(&m_mutex);
    }

private:
    const Step m_step;
    const int m_top, m_bottom, m_bands;
    std::atomic<int> m_nextBand{0};
    QMutex m_mutex;
    QWaitCondition m_allDone;
    std::atomic<int> m_doneBands{0};
};

bool isLookedUpFormat(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The image a painter paints into, when it is one the table can be applied to in place.
// Widgets are painted into their window's backing store, a grab into a pixmap's image: on every
// raster system the painting lands in a QImage.
QImage *paintedImage(QPainter &painter) {
    const QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    return isLookedUpFormat(image->format()) ? image : nullptr;
}

// One source pixel per device pixel, from the middle of where it lands: the nearest-pixel
// mapping of the raster engine's own scaled drawing, in 16.16 fixed point, so a toned picture
// lies exactly where the plain one does.
struct NearestSteps {
    quint64 first; // the source coordinate of the first device pixel, 16.16
    quint64 step;  // per device pixel, 16.16
    NearestSteps(int targetStart, int targetLength, int sourceLength, int from) {
        const double scale = double(sourceLength) / targetLength;
        step = quint64(65536 * scale);
        first = quint64(qMax<qint64>(0, qCeil((from + 0.5 - targetStart) * scale * 65536) - 1));
    }
    int at(int index) const { return int((first + index * step) >> 16); }
};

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
    Q_ASSERT(isLookedUpFormat(format));
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const auto lookUp = premultiplied
                            ? (table.grey ? lookUpLine<true, true> : lookUpLine<true, false>)
                            : (table.grey ? lookUpLine<false, true> : lookUpLine<false, false>);
    // Taken once, here: the lines are reached from it by both threads, without a detach check.
    uchar *const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    auto curves = std::make_shared<const PlacedCurves>(table);
    SharedBands::run(
        [=](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                lookUp(reinterpret_cast<QRgb *>(bits + y * bytesPerLine) + part.left(),
                       part.width(), *curves, table);
        },
        part.top(), part.bottom() + 1, qint64(part.width()) * part.height());
}

bool toneDrawnPart(QPainter &painter, QRect part, const ToneTable &table) {
    QImage *image = paintedImage(painter);
    if (!image)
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

bool drawTonedPart(QPainter &painter, QRect target, const QImage &source, QRect part,
                   const ToneTable &table) {
    QImage *image = paintedImage(painter);
    if (!image || source.format() != QImage::Format_RGB32 || source.isNull())
        return false;
    // Whole device pixels only (a ratio of 1 or 2, a widget at a whole place): at a fractional
    // ratio the raster engine's own rounding of the edges decides, so it draws.
    const QTransform &toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22())
        return false;
    const qreal ratio = toDevice.m11(), dx = toDevice.dx(), dy = toDevice.dy();
    if (ratio != qRound(ratio) || ratio < 1 || dx != qRound(dx) || dy != qRound(dy))
        return false;
    const auto inDevice = [&](QRect r) {
        const int s = qRound(ratio);
        return QRect(r.left() * s + qRound(dx), r.top() * s + qRound(dy), r.width() * s,
                     r.height() * s);
    };
    const QRect targetPixels = inDevice(target);
    const QRect pixels = inDevice(part & target) & image->rect();
    if (pixels.isEmpty() || targetPixels.isEmpty())
        return true;
    const NearestSteps across(targetPixels.left(), targetPixels.width(), source.width(),
                              pixels.left());
    const NearestSteps down(targetPixels.top(), targetPixels.height(), source.height(),
                            pixels.top());
    if (across.step == 0 || down.step == 0)
        return false; // a picture drawn 65536 times enlarged: nothing to gain here
    uchar *const bits = image->bits();
    const qsizetype bytesPerLine = image->bytesPerLine();
    const uchar *const sourceBits = source.constBits();
    const qsizetype sourceBytesPerLine = source.bytesPerLine();
    const int lastColumn = source.width() - 1, lastRow = source.height() - 1;
    // The device pixels whose source column lies inside the picture; rounding may leave the last
    // one or two just past it, which take the last column.
    const qint64 lastInside = qint64(lastColumn) * 65536 + 65535 - qint64(across.first);
    const int inside =
        lastInside < 0 ? 0
                       : int(qMin<qint64>(lastInside / qint64(across.step) + 1, pixels.width()));
    const bool grey = table.grey;
    auto curves = std::make_shared<const PlacedCurves>(table);
    SharedBands::run(
        [=](int top, int bottom) {
            const quint32 *red = curves->red.data(), *green = curves->green.data(),
                          *blue = curves->blue.data();
            for (int y = top; y < bottom; ++y) {
                const int row = qMin(down.at(y - pixels.top()), lastRow);
                const auto *from =
                    reinterpret_cast<const QRgb *>(sourceBits + row * sourceBytesPerLine);
                auto *to = reinterpret_cast<QRgb *>(bits + y * bytesPerLine) + pixels.left();
                quint64 x = across.first;
                const auto put = [&](int column) {
                    const QRgb p = from[column] | 0xff000000u;
                    *to++ = grey ? lookedUp(p, table)
                                 : 0xff000000u | red[(p >> 16) & 0xff] | green[(p >> 8) & 0xff] |
                                       blue[p & 0xff];
                };
                for (int i = 0; i < inside; ++i, x += across.step)
                    put(int(x >> 16));
                for (int i = inside; i < pixels.width(); ++i)
                    put(lastColumn);
            }
        },
        pixels.top(), pixels.bottom() + 1, qint64(pixels.width()) * pixels.height());
    return true;
}

} // namespace platform
