#include "platform/picturebox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace platform {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
}

void PictureBox::setPicture(QImage picture) {
    m_picture = std::move(picture);
    update();
}

QSize PictureBox::displaySize(QSize picture, QSize area) {
    const qint64 pw = picture.width(), ph = picture.height();
    const qint64 W = area.width(), H = area.height();
    if (pw <= 0 || ph <= 0)
        return QSize(0, 0);
    if (pw <= W && ph <= H)
        return picture;
    qint64 w = W;
    qint64 h = ph * w / pw;
    if (h > H) {
        h = H;
        w = pw * h / ph;
    }
    return QSize(int(w), int(h));
}

void PictureBox::paintEvent(QPaintEvent *event) {
    const QRect target = displayRect();
    const QRect dirty = event->rect() & target;
    if (dirty.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (target.size() == m_picture.size()) {
        painter.drawImage(dirty.topLeft(), m_picture, dirty);
    } else {
        // The raster engine scales only the clipped part, so a paint costs the visible region.
        painter.setClipRect(dirty);
        painter.drawImage(target, m_picture);
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), p.x(), p.y());
}

void PictureBox::mouseMoveEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    emit mouseMove(event->buttons(), p.x(), p.y());
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    emit mouseUp(event->button(), p.x(), p.y());
}

} // namespace platform
