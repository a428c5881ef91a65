/*
 * Works out the lookup curves that turn a picture's 8-bit channel values into shown ones. Auto
 * levels make one curve for each channel, and the other settings share a single tone curve.
 * Without grey the two are composed into one lookup for each channel; with grey they stay apart,
 * because the mixing comes between them.
 */
#include "app/adjustments/levelstable.h"

#include <algorithm>
#include <cmath>

namespace {

using Curve = platform::ToneTable::Curve;

quint8 level(double fraction) {
    return quint8(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

// Auto levels for one channel: low shown black, high white, linear between.
Curve stretched(ChannelRange range) {
    Curve curve;
    // Must not be zero; autoLevelRanges keeps high at least 13 above low. With 20 to 220, a value
    // of 120 gives 100 / 200 = 0.5, shown as 128; values outside the range are clamped by level.
    const double span = range.high - range.low;
    for (int value = 0; value < 256; ++value)
        curve[value] = level((value - range.low) / span);
    return curve;
}

// Gamma, contrast, brightness and invert, the same for every channel (or the grey value).
Curve toneCurve(const PictureAdjustments &adjustments) {
    // The minus makes positive steps lighten: one step gives an exponent of about 0.83, which
    // lifts 0.5 to about 0.56.
    const double exponent = std::pow(kGammaPerStep, -adjustments.gamma);
    const double slope = std::pow(kContrastPerStep, adjustments.contrast);
    const double lift = adjustments.brightness * kBrightnessPerStep / 255.0;
    Curve curve;
    for (int value = 0; value < 256; ++value) {
        double x = value / 255.0;
        if (adjustments.gamma != 0)
            x = std::pow(x, exponent);
        // The lift is added after the slope, so contrast does not scale brightness. With one step
        // of each, 128 becomes 144.
        x = (x - 0.5) * slope + 0.5 + lift;
        const quint8 shown = level(x);
        curve[value] = adjustments.invert ? quint8(255 - shown) : shown;
    }
    return curve;
}

// The first curve is looked up first and its result goes through the second; swapping them changes
// the picture.
Curve composed(const Curve &second, const Curve &first) {
    Curve curve;
    for (int value = 0; value < 256; ++value)
        curve[value] = second[first[value]];
    return curve;
}

} // namespace

platform::ToneTable levelsTable(const PictureAdjustments &adjustments,
                                const ToneRanges &pageTones) {
    const Curve straight = platform::ToneTable::straight();
    const Curve tone = toneCurve(adjustments);
    platform::ToneTable table = platform::ToneTable::identity();
    if (adjustments.autoLevels) {
        table.red = stretched(pageTones.red);
        table.green = stretched(pageTones.green);
        table.blue = stretched(pageTones.blue);
    }
    if (adjustments.grey) {
        // The tone curve works on the grey value, after the channels are mixed.
        table.grey = true;
        table.greyCurve = tone;
    } else {
        table.red = composed(tone, table.red);
        table.green = composed(tone, table.green);
        table.blue = composed(tone, table.blue);
        table.greyCurve = straight;
    }
    return table;
}
