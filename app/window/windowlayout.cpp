#include "app/window/windowlayout.h"

#include <QHash>

QRect followWindow(QRect geometry, Qt::Edges anchors, QSize from, QSize to) {
    const QSize grown = to - from;
    QRect placed = geometry;
    if (anchors & Qt::RightEdge) {
        if (anchors & Qt::LeftEdge)
            placed.setWidth(geometry.width() + grown.width());
        else
            placed.moveLeft(geometry.left() + grown.width());
    }
    if (anchors & Qt::BottomEdge) {
        if (anchors & Qt::TopEdge)
            placed.setHeight(geometry.height() + grown.height());
        else
            placed.moveTop(geometry.top() + grown.height());
    }
    return placed;
}

Qt::Edges windowAnchors(const QString &controlName) {
    const Qt::Edges spanning = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    const Qt::Edges atRight = Qt::TopEdge | Qt::RightEdge;
    static const QHash<QString, Qt::Edges> anchors = {
        {QStringLiteral("Label1"), spanning},     // the banner and the two sliders along it
        {QStringLiteral("ScrollBar1"), spanning}, //
        {QStringLiteral("ScrollBar2"), spanning}, //
        {QStringLiteral("Button3"), atRight},     // what sits at the banner's right end
        {QStringLiteral("Button4"), atRight},     //
        {QStringLiteral("Button5"), atRight},     //
        {QStringLiteral("Edit1"), atRight},       //
        // The pane keeps its height and its distance from the bottom, and spans the width.
        {QStringLiteral("Memo1"), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge},
    };
    return anchors.value(controlName, Qt::LeftEdge | Qt::TopEdge);
}

int pictureAreaWidth(int windowWidth) {
    return qMax(kPictureAreaWidth, windowWidth);
}

QSize startWindowSize(QSize kept, QSize layoutSize, QSize screenRoom) {
    if (kept.width() <= 0 || kept.height() <= 0)
        return layoutSize;
    // A screen smaller than the layout still gets the layout's size, as before.
    const QSize bounded = screenRoom.isValid() ? kept.boundedTo(screenRoom) : kept;
    return bounded.expandedTo(layoutSize);
}
