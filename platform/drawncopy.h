#pragma once

#include <QImage>
#include <QSize>

namespace platform {

// Every factor-th pixel of every factor-th line, from the middle of each block: what a
// nearest-pixel scaling would pick, so the picture stays unsmoothed. In a 32-bit format, the one
// Qt scales fastest; null when there is no memory for it or nothing would be left.
QImage reducedCopy(const QImage &picture, int factor);

// What a paint draws from: a picture far larger than the device pixels it is drawn at is drawn
// from a copy reduced by a power of two, still no smaller than what is drawn, so that a paint reads
// little more than it draws. The copy is made at the first paint that needs it and kept while the
// picture and the factor stay the same, so zoom and drag steps within a range reuse it.
class DrawnCopy {
public:
    const QImage &forDrawing(const QImage &picture, QSize drawnDevicePixels);
    void clear() { *this = DrawnCopy(); }

    // The largest power of two by which the picture can be reduced and still cover the size.
    static int factorFor(QSize picture, QSize drawnDevicePixels);

private:
    qint64 m_pictureKey = 0; // the cache key of the picture the copy was made from
    int m_factor = 1;
    QImage m_copy;
};

} // namespace platform
