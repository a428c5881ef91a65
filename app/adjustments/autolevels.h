#pragma once

#include <QImage>

#include <array>

// Auto levels: the range of tones a page really uses, found in its histogram, stretched over
// the whole range on screen.

// The tones of one channel that are shown black (low) and white (high).
struct ChannelRange {
    int low = 0;
    int high = 255;
    bool operator==(const ChannelRange &) const = default;
};

struct ToneRanges {
    ChannelRange red, green, blue;
    bool operator==(const ToneRanges &) const = default;
};

struct ToneHistogram {
    std::array<quint32, 256> red{}, green{}, blue{};
    quint32 samples = 0;
};

// Enough pixels for the tails of the histogram, few enough to count in about a millisecond.
inline constexpr int kHistogramSamples = 1 << 18;

// The histogram of at most about maxSamples pixels spread evenly over the picture (any format);
// fully transparent pixels are left out.
ToneHistogram sampleHistogram(const QImage &picture, int maxSamples = kHistogramSamples);

// Each channel's range without its darkest and brightest 0.5 % (specks, dust, the scanner's
// edge). A channel that barely varies is stretched at most kMaxStretch times, so that a blank
// page's noise does not turn into a pattern. No samples: the full range.
inline constexpr double kClippedFraction = 0.005;
inline constexpr int kMaxStretch = 20;
ToneRanges autoLevelRanges(const ToneHistogram &histogram);
