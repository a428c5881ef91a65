#include "app/ruler/rulerband.h"

#include <algorithm>
#include <cmath>

namespace {

// Without a line, the band is this part of the area's height, as a step's fallback is.
constexpr int kAreaFallbackParts = 20;
constexpr int kQuarterOpacity = 64;

} // namespace

QRect rulerBand(int width, int paneTop, int areaHeight, std::optional<RulerLine> line) {
    if (!line || line->height <= 0) {
        const int height = std::max(1, areaHeight / kAreaFallbackParts);
        return QRect(0, paneTop - height, width, height);
    }
    const int top = int(std::lround(line->center - line->height / 2));
    const int bottom = int(std::lround(line->center + line->height / 2));
    return QRect(0, top, width, std::max(1, bottom - top));
}

QColor rulerTint(bool negative) {
    return negative ? QColor(0, 0, 255, kQuarterOpacity) : QColor(255, 255, 0, kQuarterOpacity);
}
