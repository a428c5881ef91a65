#include "app/linestep/inkprofile.h"
#include "app/linestep/median.h"

#include "app/linestep/linefinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Beyond this many pixels a picture is sampled: lines are far larger than what is skipped.
constexpr qint64 kMostPixels = qint64(24) << 20;
// About this many strips across the page: fine enough for the columns on screen and the skew.
constexpr int kStripsAcross = 96;
constexpr int kLeastStripWidth = 4;
// Skews searched, in degrees: pages lie a little askew, rarely more.
constexpr double kLargestSkew = 3.0;
// Gaps bridged within a ruled line, in pixels.
constexpr int kBridgedGap = 2;
// The mask's values: paper, ink of writing, ink of long straight runs.
constexpr quint8 kInk = 1;
constexpr quint8 kRuled = 2;

// Grey levels of the picture, every unit-th pixel of every unit-th row.
std::vector<quint8> greyLevels(const QImage &picture, int unit, int width, int height,
                               const std::atomic<bool> &stop) {
    std::vector<quint8> grey(size_t(width) * size_t(height));
    const QImage::Format format = picture.format();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                        format == QImage::Format_ARGB32_Premultiplied;
    const bool greyAlready = format == QImage::Format_Grayscale8;
    for (int y = 0; y < height; ++y) {
        if ((y & 63) == 0 && stop.load(std::memory_order_relaxed))
            return {};
        quint8 *out = grey.data() + size_t(y) * size_t(width);
        const int sourceY = y * unit;
        if (greyAlready) {
            const uchar *line = picture.constScanLine(sourceY);
            for (int x = 0; x < width; ++x)
                out[x] = line[x * unit];
            continue;
        }
        QImage converted;
        const QRgb *line;
        if (direct) {
            line = reinterpret_cast<const QRgb *>(picture.constScanLine(sourceY));
        } else {
            converted =
                picture.copy(0, sourceY, picture.width(), 1).convertToFormat(QImage::Format_RGB32);
            line = reinterpret_cast<const QRgb *>(converted.constScanLine(0));
        }
        for (int x = 0; x < width; ++x)
            out[x] = quint8(qGray(line[x * unit]));
    }
    return grey;
}

// Marks (as kRuled) straight runs of ink far longer than any stroke of writing: the rules of a
// printed table, pictures, the edges of a photographed page and the dark ground around it. A run
// goes on over gaps of a pixel or two, where paper grain or a scan's blur breaks a thin rule.
void markLongRuns(std::vector<quint8> &ink, int width, int height) {
    const int longestAcross = std::max(24, width / 8);
    const int longestDown = std::max(24, height / 12);
    std::vector<quint8> keep(ink);
    // Along the rows.
    for (int y = 0; y < height; ++y) {
        const quint8 *row = ink.data() + size_t(y) * size_t(width);
        quint8 *out = keep.data() + size_t(y) * size_t(width);
        int start = -1, last = -1;
        for (int x = 0; x <= width; ++x) {
            const bool on = x < width && row[x];
            if (on) {
                if (start < 0 || x - last > kBridgedGap + 1)
                    start = x;
                last = x;
                continue;
            }
            if (start >= 0 && (x == width || x - last > kBridgedGap)) {
                if (last + 1 - start >= longestAcross) {
                    for (int at = start; at <= last; ++at)
                        out[at] = out[at] ? kRuled : 0;
                }
                start = -1;
            }
        }
    }
    // Down the columns, row by row: where each column's current run started and last had ink.
    std::vector<int> start(size_t(width), -1), last(size_t(width), -1);
    auto endRun = [&](int x) {
        if (last[size_t(x)] + 1 - start[size_t(x)] >= longestDown) {
            for (int y = start[size_t(x)]; y <= last[size_t(x)]; ++y) {
                quint8 &pixel = keep[size_t(y) * size_t(width) + size_t(x)];
                pixel = pixel ? kRuled : 0;
            }
        }
        start[size_t(x)] = -1;
    };
    for (int y = 0; y < height; ++y) {
        const quint8 *row = ink.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            if (row[x]) {
                if (start[size_t(x)] < 0)
                    start[size_t(x)] = y;
                last[size_t(x)] = y;
            } else if (start[size_t(x)] >= 0 && y - last[size_t(x)] > kBridgedGap) {
                endRun(x);
            }
        }
    }
    for (int x = 0; x < width; ++x) {
        if (start[size_t(x)] >= 0)
            endRun(x);
    }
    ink.swap(keep);
}

// The skew that makes the rows' ink most uneven: level lines pile their ink into few rows.
double measureSkew(const InkProfile &profile, const std::atomic<bool> &stop) {
    const double middle = profile.width / 2.0;
    auto unevenness = [&](double slope) {
        std::vector<double> rows(size_t(profile.height), 0.0);
        for (int s = 0; s < profile.strips; ++s) {
            const double center = (s + 0.5) * profile.stripWidth;
            const int shift = int(std::lround(slope * (center - middle)));
            const quint16 *counts = profile.strip(s);
            const int from = std::max(0, -shift),
                      to = std::min(profile.height, profile.height - shift);
            for (int y = from; y < to; ++y)
                rows[size_t(y)] += counts[y + shift];
        }
        double sum = 0;
        for (double v : rows)
            sum += v * v;
        return sum;
    };
    auto slopeOf = [](double degrees) { return std::tan(degrees * std::numbers::pi / 180); };
    // Coarse, then fine around the best, then a parabola through the best three.
    double best = 0, bestValue = -1;
    for (double d = -kLargestSkew; d <= kLargestSkew + 1e-9; d += 0.5) {
        if (stop.load(std::memory_order_relaxed))
            return 0;
        const double value = unevenness(slopeOf(d));
        if (value > bestValue)
            bestValue = value, best = d;
    }
    const double coarse = best;
    for (double d = coarse - 0.5; d <= coarse + 0.5 + 1e-9; d += 0.1) {
        if (stop.load(std::memory_order_relaxed))
            return 0;
        const double value = unevenness(slopeOf(d));
        if (value > bestValue)
            bestValue = value, best = d;
    }
    const double left = unevenness(slopeOf(best - 0.1)), right = unevenness(slopeOf(best + 0.1));
    const double curve = left - 2 * bestValue + right;
    if (curve < 0)
        best += 0.1 * 0.5 * (left - right) / curve;
    return slopeOf(best);
}

} // namespace

int inkThreshold(const std::vector<quint64> &histogram) {
    quint64 total = 0;
    double sum = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        total += histogram[i];
        sum += double(i) * double(histogram[i]);
    }
    if (total == 0)
        return -1;
    double below = 0, belowSum = 0, bestSpread = -1;
    int best = -1;
    for (size_t t = 0; t + 1 < histogram.size(); ++t) {
        below += double(histogram[t]);
        belowSum += double(t) * double(histogram[t]);
        const double above = double(total) - below;
        if (below == 0 || above == 0)
            continue;
        const double meanBelow = belowSum / below, meanAbove = (sum - belowSum) / above;
        const double spread = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (spread > bestSpread)
            bestSpread = spread, best = int(t);
    }
    return best;
}

InkProfile analysePage(const QImage &picture, const std::atomic<bool> &stop) {
    InkProfile profile;
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2)
        return profile;
    const qint64 pixels = qint64(picture.width()) * picture.height();
    const int unit =
        pixels > kMostPixels ? int(std::ceil(std::sqrt(double(pixels) / double(kMostPixels)))) : 1;
    const int width = picture.width() / unit, height = picture.height() / unit;
    std::vector<quint8> levels = greyLevels(picture, unit, width, height, stop);
    if (levels.empty())
        return profile;

    std::vector<quint64> histogram(256, 0);
    for (quint8 v : levels)
        ++histogram[v];
    const int threshold = inkThreshold(histogram);
    for (quint8 &v : levels)
        v = v <= threshold ? kInk : 0;
    if (stop.load(std::memory_order_relaxed))
        return profile;
    markLongRuns(levels, width, height);
    if (stop.load(std::memory_order_relaxed))
        return profile;

    profile.unit = unit;
    profile.width = width;
    profile.height = height;
    profile.stripWidth = std::max(kLeastStripWidth, (width + kStripsAcross - 1) / kStripsAcross);
    profile.strips = (width + profile.stripWidth - 1) / profile.stripWidth;
    profile.counts.assign(size_t(profile.strips) * size_t(height), 0);
    profile.ruled.assign(size_t(profile.strips) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const quint8 *row = levels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(x / profile.stripWidth) * size_t(height) + size_t(y);
            if (row[x] == kInk)
                ++profile.counts[at];
            else if (row[x] == kRuled)
                ++profile.ruled[at];
        }
    }
    levels = {};

    profile.slope = measureSkew(profile, stop);
    if (stop.load(std::memory_order_relaxed))
        return InkProfile();
    const std::vector<double> ink = rowInk(profile, 0, width);
    const std::vector<FoundLine> lines =
        findLines(ink, width, dominantPitch(ink), rowInk(profile, 0, width, InkKind::Ruled));
    std::vector<double> pitches;
    for (size_t i = 1; i < lines.size(); ++i)
        pitches.push_back(lines[i].center - lines[i - 1].center);
    profile.medianPitch = medianOf(pitches);
    return profile;
}
