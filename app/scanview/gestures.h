#pragma once

#include <QPoint>
#include <Qt>

// Keyboard and wheel gestures for long sessions: panning and zooming the picture.

// How far a pan key moves the picture, in pixels: without and with Shift. The keys themselves
// are in the table of commands (commands/).
constexpr int PanStep = 16;
constexpr int FinePanStep = 1;

// The picture's move for a wheel turn: a tenth of the window's height per notch (pixel deltas
// from touchpads are taken as they come); Shift turns a vertical wheel sideways.
QPoint wheelPan(QPoint angleDelta, QPoint pixelDelta, bool shift, int windowHeight);

// The zoom value after some wheel notches, about 10 % each, always at least 1 per step and
// within the slider's range.
int zoomAfterNotches(int value, double notches, int minimum, int maximum);
