/*
 * Converts picture adjustments to and from their JSON form, and works out what a command makes of
 * them. The functions keep no state: a caller passes in the adjustments in force, gets new ones
 * back, and stores and shows them itself. Steps are clamped to the same range whether they are
 * read or changed by a command.
 */
#include "app/adjustments/adjustments.h"

#include <QJsonObject>

#include <algorithm>

namespace {

int steps(const QJsonObject &object, const char *name) {
    // toInt(0) gives 0 for a missing member, a string or a fraction such as 2.5. A stored 40 comes
    // back as 8, and -40 as -8.
    const int value = object.value(QLatin1String(name)).toInt(0);
    return std::clamp(value, -PictureAdjustments::kMaxSteps, PictureAdjustments::kMaxSteps);
}

// One step, unless it would leave the range.
void step(int &value, int by) {
    value = std::clamp(value + by, -PictureAdjustments::kMaxSteps, PictureAdjustments::kMaxSteps);
}

} // namespace

// The member names must match those in adjustmentsFromJson(); one that differs would silently read
// back as its default.
QJsonValue adjustmentsToJson(const PictureAdjustments &adjustments) {
    return QJsonObject{
        {QStringLiteral("autoLevels"), adjustments.autoLevels},
        {QStringLiteral("invert"), adjustments.invert},
        {QStringLiteral("grey"), adjustments.grey},
        {QStringLiteral("contrast"), adjustments.contrast},
        {QStringLiteral("brightness"), adjustments.brightness},
        {QStringLiteral("gamma"), adjustments.gamma},
    };
}

PictureAdjustments adjustmentsFromJson(const QJsonValue &value) {
    // A value that is not an object becomes an empty one, so every read below falls to its default
    // and the result is neutral.
    const QJsonObject object = value.toObject();
    PictureAdjustments adjustments;
    adjustments.autoLevels = object.value(QStringLiteral("autoLevels")).toBool(false);
    adjustments.invert = object.value(QStringLiteral("invert")).toBool(false);
    adjustments.grey = object.value(QStringLiteral("grey")).toBool(false);
    adjustments.contrast = steps(object, "contrast");
    adjustments.brightness = steps(object, "brightness");
    adjustments.gamma = steps(object, "gamma");
    return adjustments;
}

// Works on its own copy, so the caller's adjustments stay as they were until it stores the result.
PictureAdjustments adjusted(PictureAdjustments adjustments, AdjustmentCommand command) {
    switch (command) {
    case AdjustmentCommand::AutoLevels:
        adjustments.autoLevels = !adjustments.autoLevels;
        break;
    case AdjustmentCommand::Invert:
        adjustments.invert = !adjustments.invert;
        break;
    case AdjustmentCommand::Grey:
        adjustments.grey = !adjustments.grey;
        break;
    case AdjustmentCommand::MoreContrast:
        step(adjustments.contrast, 1);
        break;
    case AdjustmentCommand::LessContrast:
        step(adjustments.contrast, -1);
        break;
    case AdjustmentCommand::Lighter:
        step(adjustments.brightness, 1);
        break;
    case AdjustmentCommand::Darker:
        step(adjustments.brightness, -1);
        break;
    case AdjustmentCommand::LighterMidtones:
        step(adjustments.gamma, 1);
        break;
    case AdjustmentCommand::DarkerMidtones:
        step(adjustments.gamma, -1);
        break;
    case AdjustmentCommand::Reset:
        adjustments = PictureAdjustments();
        break;
    }
    return adjustments;
}
