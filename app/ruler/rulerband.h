#pragma once

#include <QColor>
#include <QRect>

#include <optional>

// Where the reading ruler's band lies and how it is tinted, in the picture area's coordinates.

struct RulerLine {
    double center = 0; // the line's middle
    double height = 0; // its pitch
};

// Across the whole width: over the line, or without one a band of the usual size just above
// the pane's top edge.
QRect rulerBand(int width, int paneTop, int areaHeight, std::optional<RulerLine> line);

// Yellow at a quarter opacity: the ink stays readable through it; its inverse on a negative.
QColor rulerTint(bool negative);
