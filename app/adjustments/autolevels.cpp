#include "app/adjustments/autolevels.h"

#include <algorithm>
#include <cmath>

namespace {

ChannelRange rangeOf(const std::array<quint32, 256> &counts, quint32 samples) {
    if (samples == 0)
        return {};
    const double clipped = samples * kClippedFraction;
    int low = 0;
    for (quint64 below = 0; low < 255 && below + counts[low] <= clipped; ++low)
        below += counts[low];
    int high = 255;
    for (quint64 above = 0; high > low && above + counts[high] <= clipped; --high)
        above += counts[high];
    const int narrowest = (255 + kMaxStretch - 1) / kMaxStretch;
    if (high - low < narrowest) {
        low = std::clamp((low + high - narrowest) / 2, 0, 255 - narrowest);
        high = low + narrowest;
    }
    return {low, high};
}

// A small deterministic generator: the same page always gives the same histogram.
struct Jitter {
    quint32 state = 2463534242u;
    int below(int limit) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % quint32(limit));
    }
};

} // namespace

ToneHistogram sampleHistogram(const QImage &picture, int maxSamples) {
    ToneHistogram histogram;
    if (picture.isNull() || maxSamples <= 0)
        return histogram;
    const double pixels = double(picture.width()) * picture.height();
    const int stride = std::max(1, int(std::ceil(std::sqrt(pixels / maxSamples))));
    const QImage::Format format = picture.format();
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const bool direct =
        premultiplied || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    const bool alpha = picture.hasAlphaChannel();
    const QList<QRgb> colours = picture.colorTable();
    // One pixel from each stride x stride block, at a random place within it: a regular grid
    // would see the same phase of ruled lines or text lines again and again, and can miss the
    // ink altogether.
    Jitter jitter;
    for (int top = 0; top < picture.height(); top += stride) {
        const int y = top + jitter.below(std::min(stride, picture.height() - top));
        QImage converted;
        const QRgb *line;
        if (direct) {
            line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        } else {
            // One line at a time: a whole copy of a large picture is not made for a histogram.
            QImage one(picture.constScanLine(y), picture.width(), 1, picture.bytesPerLine(),
                       format);
            if (!colours.isEmpty())
                one.setColorTable(colours);
            converted = one.convertToFormat(QImage::Format_ARGB32);
            line = reinterpret_cast<const QRgb *>(converted.constScanLine(0));
        }
        for (int left = 0; left < picture.width(); left += stride) {
            QRgb pixel = line[left + jitter.below(std::min(stride, picture.width() - left))];
            if (alpha) {
                if (qAlpha(pixel) == 0)
                    continue; // no part of the page
                if (premultiplied)
                    pixel = qUnpremultiply(pixel);
            }
            ++histogram.red[qRed(pixel)];
            ++histogram.green[qGreen(pixel)];
            ++histogram.blue[qBlue(pixel)];
            ++histogram.samples;
        }
    }
    return histogram;
}

ToneRanges autoLevelRanges(const ToneHistogram &histogram) {
    return {rangeOf(histogram.red, histogram.samples), rangeOf(histogram.green, histogram.samples),
            rangeOf(histogram.blue, histogram.samples)};
}
