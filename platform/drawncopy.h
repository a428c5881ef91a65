#pragma once

#include "platform/picturetone.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace platform {

// Every factor-th pixel of every factor-th line, from the middle of each block: what a
// nearest-pixel scaling would pick, so the picture stays unsmoothed. In a 32-bit format, the one
// Qt scales fastest; null when there is no memory for it or nothing would be left.
QImage reducedCopy(const QImage &picture, int factor);

// What a paint draws from: a picture far larger than the device pixels it is drawn at is drawn
// from a copy reduced by a power of two, still no smaller than what is drawn, so that a paint reads
// little more than it draws. The copy is made at the first paint that needs it and kept while the
// picture and the factor stay the same, so zoom and drag steps within a range reuse it.
// A second paint at the same drawn size (a drag, the window uncovered) is drawn from a copy made
// at exactly that size, when it is small (kSizedCopyPixels): such paints copy pixels instead of
// scaling them. The copy is drawn as the paint would draw, so its pixels are the same, and looked
// up in the tone table given, so that a drag over an adjusted page copies too.
class DrawnCopy {
public:
    struct Source {
        const QImage &image;
        bool toned; // already looked up in the tone table given
    };
    // tone: the table the paint looks its pixels up in, or null.
    Source forDrawing(const QImage &picture, QSize drawnDevicePixels, const ToneTable *tone);
    void clear() { *this = DrawnCopy(); }

    static constexpr qint64 kSizedCopyPixels = qint64(8) << 20;

    // The largest power of two by which the picture can be reduced and still cover the size.
    static int factorFor(QSize picture, QSize drawnDevicePixels);

private:
    qint64 m_pictureKey = 0; // the cache key of the picture the copy was made from
    int m_factor = 1;
    QImage m_copy;
    QSize m_lastDrawn;                    // the drawn size of the paint before
    qint64 m_sizedKey = 0;                // the cache key of what the sized copy was drawn from
    QImage m_sized;                       // at m_lastDrawn
    std::optional<ToneTable> m_sizedTone; // what the sized copy was looked up in
};

} // namespace platform
