#pragma once

#include <QPoint>
#include <Qt>

// Keyboard and wheel gestures for long sessions: panning the picture, zooming, quick save,
// paging through a folder and turning the picture.

// What a key press asks for, if it is one of the gestures.
struct KeyGesture {
    enum Kind { None, Pan, Zoom, QuickSave, Page, Turn, LineStep, TypewriterMode } kind = None;
    QPoint pan;           // how far the picture moves, in pixels
    int zoomNotches = 0;  // zoom steps: positive is larger
    int pageStep = 0;     // 1: the next page of the folder, -1: the previous one
    int quarterTurns = 0; // 1: a quarter turn clockwise, -1: counter-clockwise
    int lineStep = 0;     // 1: the next text line comes up, -1: the previous one
};

// Alt+arrows pan everywhere; Ctrl+arrows pan too, except in a text field, where they move by
// words. With Shift a pan step is 1 pixel instead of 16. Ctrl+Plus / Ctrl+Minus zoom, Ctrl+S
// saves as a double-click on the pane does. Alt+PageDown / Alt+PageUp open the next / previous
// page of the picture's folder; Ctrl+R turns the picture clockwise, Ctrl+Shift+R back.
// Alt+Enter steps the picture one text line on, Alt+Shift+Enter one back; Ctrl+Alt+Enter
// switches typewriter mode. Enter on the keypad counts as Enter.
// `key` is the key by its place (platform::shortcutKey), so any layout gives the same gestures.
KeyGesture keyGesture(int key, Qt::KeyboardModifiers modifiers, bool focusInTextField);

// The picture's move for a wheel turn: a tenth of the window's height per notch (pixel deltas
// from touchpads are taken as they come); Shift turns a vertical wheel sideways.
QPoint wheelPan(QPoint angleDelta, QPoint pixelDelta, bool shift, int windowHeight);

// The zoom value after some wheel notches, about 10 % each, always at least 1 per step and
// within the slider's range.
int zoomAfterNotches(int value, double notches, int minimum, int maximum);
