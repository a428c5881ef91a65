#include "app/scanview/fitzoom.h"

#include "platform/pictureturn.h"

#include <algorithm>

namespace {

int clamped(qint64 zoom, ZoomRange range) {
    return int(std::clamp<qint64>(zoom, range.minimum, range.maximum));
}

} // namespace

int zoomToFitWidth(QSize uprightPage, int quarterTurns, int boxWidth, int areaWidth,
                   ZoomRange range) {
    const QSize page = platform::turnedSize(uprightPage, quarterTurns);
    const qint64 pw = page.width(), ph = page.height();
    if (pw <= 0 || ph <= 0)
        return clamped(areaWidth, range);
    const qint64 target = std::min(areaWidth, boxWidth);
    if (pw <= target)
        return clamped(ph, range); // its own size, the most it is ever drawn
    // The box draws pw * zoom / ph wide, truncated: the least zoom that reaches the target,
    // so that no strip of the background shows at the right.
    return clamped((target * ph + pw - 1) / pw, range);
}

int zoomToFitHeight(int areaHeight, ZoomRange range) {
    return clamped(areaHeight, range);
}
