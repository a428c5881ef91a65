#include "platform/picturetone.h"

#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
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

template <bool Premultiplied, bool Grey>
void lookUpRows(uchar *bits, qsizetype bytesPerLine, QRect part, int top, int bottom,
                const PlacedCurves &curves, const ToneTable &table) {
    for (int y = top; y < bottom; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bits + y * bytesPerLine) + part.left();
        lookUpLine<Premultiplied, Grey>(line, part.width(), curves, table);
    }
}

using RowsStep = void (*)(uchar *, qsizetype, QRect, int, int, const PlacedCurves &,
                          const ToneTable &);

// Below this, a second thread costs more than it saves.
constexpr qint64 kSharedPixels = 1 << 16;
constexpr int kBandRows = 16;

// A large part is looked up in bands of rows by the calling thread and, when the pool has a
// thread free at once, by that one too: whoever is free takes the next band. The caller never
// waits for the helper to start; once every band is taken it waits only for a band the helper
// is still doing, so the helper never touches the image after the caller has returned.
class SharedLookUp {
public:
    SharedLookUp(RowsStep lookUp, uchar *bits, qsizetype bytesPerLine, QRect part,
                 const ToneTable &table)
        : m_lookUp(lookUp), m_bits(bits), m_bytesPerLine(bytesPerLine), m_part(part),
          m_table(table), m_curves(table), m_bands((part.height() + kBandRows - 1) / kBandRows) {}

    void work() {
        for (int band; (band = m_nextBand.fetch_add(1)) < m_bands;) {
            const int top = m_part.top() + band * kBandRows;
            m_lookUp(m_bits, m_bytesPerLine, m_part, top,
                     qMin(top + kBandRows, m_part.bottom() + 1), m_curves, m_table);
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
    const RowsStep m_lookUp;
    uchar *const m_bits;
    const qsizetype m_bytesPerLine;
    const QRect m_part;
    const ToneTable m_table;
    const PlacedCurves m_curves;
    const int m_bands;
    std::atomic<int> m_nextBand{0};
    QMutex m_mutex;
    QWaitCondition m_allDone;
    std::atomic<int> m_doneBands{0};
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
    Q_ASSERT(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
             format == QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    // Taken once, here: the lines are reached from it by both threads, without a detach check.
    auto job = std::make_shared<SharedLookUp>(
        premultiplied ? (table.grey ? lookUpRows<true, true> : lookUpRows<true, false>)
                      : (table.grey ? lookUpRows<false, true> : lookUpRows<false, false>),
        image.bits(), image.bytesPerLine(), part, table);
    if (qint64(part.width()) * part.height() >= kSharedPixels)
        QThreadPool::globalInstance()->tryStart([job] { job->work(); });
    job->work();
    job->waitUntilDone();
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
