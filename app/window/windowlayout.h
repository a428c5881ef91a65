#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

// How the window's controls follow its size: each keeps its distance to the edges it is anchored
// to, and one anchored to both sides of a direction stretches. The layout's size is both the size
// at first start and the smallest one.

// Where a control at `geometry` in a window of size `from` goes when the window becomes `to`
// (both no smaller than the layout's): anchored to the right or bottom edge it moves with it,
// anchored to both sides it stretches. Moves made by the user are kept.
QRect followWindow(QRect geometry, Qt::Edges anchors, QSize from, QSize to);

// The edges a control of the layout keeps its distance to, by its name.
Qt::Edges windowAnchors(const QString &controlName);

// The picture area is far wider than the layout's window; in a window wider still it grows to
// the window's width, so that no part of the window is out of the picture's reach.
inline constexpr int kPictureAreaWidth = 3072;
int pictureAreaWidth(int windowWidth);

// The window's size at start: the size last kept, within the screen's room, and no smaller than
// the layout's; the layout's size when none was kept.
QSize startWindowSize(QSize kept, QSize layoutSize, QSize screenRoom);
