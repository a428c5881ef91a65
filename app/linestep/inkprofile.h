#pragma once

#include <QImage>

#include <atomic>
#include <vector>

// How much ink each row of a page holds, strip of columns by strip: made once per page and turn,
// so that the rows' ink over whatever columns are on screen is only a sum of strips.
struct InkProfile {
    int unit = 1;       // picture pixels per profile pixel (very large pictures are sampled)
    int width = 0;      // in profile pixels
    int height = 0;     //
    int stripWidth = 1; // columns per strip
    int strips = 0;     //
    std::vector<quint16> counts; // ink pixels of each strip's rows, strip after strip
    std::vector<quint16> ruled;  // the same for ink in long straight runs: rules, pictures
    double slope = 0;            // the page's skew: rows per column, down to the right
    double medianPitch = 0; // between neighbouring lines, profile pixels; 0 with fewer than two

    bool isEmpty() const { return strips == 0 || height == 0; }
    const quint16 *strip(int s) const { return counts.data() + size_t(s) * size_t(height); }
    const quint16 *ruledStrip(int s) const { return ruled.data() + size_t(s) * size_t(height); }
};

// The grey level at or below which a pixel counts as ink (Otsu's threshold of the histogram).
int inkThreshold(const std::vector<quint64> &histogram);

// The picture's ink: Otsu's threshold, with ruled lines (a printed table grid) and other long
// straight runs taken out, counted by strips; the page's skew and its median line pitch.
// Empty for an empty picture, or when stop became true meanwhile.
InkProfile analysePage(const QImage &picture, const std::atomic<bool> &stop);
