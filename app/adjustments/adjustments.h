#pragma once

#include <QJsonValue>

// How the page is shown, for faded ink, dark microfilm and negatives: stretched to its own
// tones, lighter or darker, with more or less contrast, in grey or inverted. Only what is drawn
// changes, never the picture or its file.
struct PictureAdjustments {
    static constexpr int kMaxSteps = 8; // each step setting runs from -kMaxSteps to kMaxSteps

    bool autoLevels = false; // the page's darkest tones shown black, its brightest white
    bool invert = false;     // a negative: 255 - v in each channel
    bool grey = false;       // colours mixed to grey
    int contrast = 0;        // steps; positive: more contrast
    int brightness = 0;      // steps; positive: lighter
    int gamma = 0;           // steps; positive: lighter midtones, black and white stay

    bool isNeutral() const { return *this == PictureAdjustments(); }
    bool operator==(const PictureAdjustments &) const = default;
};

// The settings' form: an object with one member per field. Reading takes what it can: a missing
// or mistyped member stays neutral, a step out of range is brought within it.
QJsonValue adjustmentsToJson(const PictureAdjustments &adjustments);
PictureAdjustments adjustmentsFromJson(const QJsonValue &value);

enum class AdjustmentCommand {
    AutoLevels, // switches
    Invert,
    Grey,
    MoreContrast, // steps
    LessContrast,
    Lighter,
    Darker,
    LighterMidtones,
    DarkerMidtones,
    Reset, // everything back to neutral
};

// The adjustments after a command; a step beyond the range changes nothing.
PictureAdjustments adjusted(PictureAdjustments adjustments, AdjustmentCommand command);
