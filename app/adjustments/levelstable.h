#pragma once

#include "app/adjustments/adjustments.h"
#include "app/adjustments/autolevels.h"
#include "platform/picturetone.h"

// The table the picture is drawn through for these adjustments. The page's tone ranges count
// only with auto levels on. In order: auto levels (each channel), grey, gamma, contrast,
// brightness, invert; neutral adjustments give the identity.
platform::ToneTable levelsTable(const PictureAdjustments &adjustments, const ToneRanges &pageTones);

// What one step of each setting does.
inline constexpr double kContrastPerStep = 1.25; // the slope around the middle grey
inline constexpr int kBrightnessPerStep = 16;    // levels added
inline constexpr double kGammaPerStep = 1.2;     // the midtones' exponent, divided
