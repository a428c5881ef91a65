#pragma once

#include <QSize>

// The zoom values that fit the page to the picture area: the zoom is the height the page is
// fitted into (the box keeps its width), and a page is never drawn larger than it is.

struct ZoomRange {
    int minimum = 1;
    int maximum = 1;
};

// The smallest zoom at which the page, turned by quarterTurns, is drawn at least areaWidth
// wide in a box boxWidth wide; a page narrower than that is drawn at its own size.
int zoomToFitWidth(QSize uprightPage, int quarterTurns, int boxWidth, int areaWidth,
                   ZoomRange range);

// The zoom at which the whole page, however turned, is drawn within areaHeight: that height
// itself, as a page too wide for the box at that height is drawn lower still.
int zoomToFitHeight(int areaHeight, ZoomRange range);
