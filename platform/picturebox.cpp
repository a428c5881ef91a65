#include "platform/picturebox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace platform {

namespace {

// Pictures from this size on get a reduced copy: below it, drawing is cheap anyway.
constexpr qint64 kReduceFromPixels = qint64(16) << 20;
// Qt's scaled drawing counts source pixels in 16.16 fixed point and goes wrong past 65535:
// the reduced copy keeps well below.
constexpr int kLargestScaledSide = 16383;

// Every factor-th pixel of every factor-th line, from the middle of each block: what a
// nearest-pixel scaling would pick, so the picture stays unsmoothed. Drawn in a 32-bit format,
// the one Qt scales fastest.
QImage reducedCopy(const QImage &picture, int factor) {
    const int width = picture.width() / factor;
    const int height = picture.height() / factor;
    if (width <= 0 || height <= 0)
        return QImage();
    const bool direct = picture.format() == QImage::Format_RGB32 ||
                        picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage::Format format =
        direct ? picture.format()
               : (picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    QImage reduced(width, height, format);
    if (reduced.isNull())
        return QImage(); // no memory for it: the picture itself is drawn
    const QList<QRgb> colours = picture.colorTable();
    for (int y = 0; y < height; ++y) {
        const int sourceY = y * factor + factor / 2;
        QImage converted;
        const QRgb *line;
        if (direct) {
            line = reinterpret_cast<const QRgb *>(picture.constScanLine(sourceY));
        } else {
            QImage one(picture.constScanLine(sourceY), picture.width(), 1, picture.bytesPerLine(),
                       picture.format());
            if (!colours.isEmpty())
                one.setColorTable(colours);
            converted = one.convertToFormat(format);
            line = reinterpret_cast<const QRgb *>(converted.constScanLine(0));
        }
        auto *out = reinterpret_cast<QRgb *>(reduced.scanLine(y));
        for (int x = 0, sourceX = factor / 2; x < width; ++x, sourceX += factor)
            out[x] = line[sourceX];
    }
    return reduced;
}

} // namespace

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
}

void PictureBox::setPicture(QImage picture) {
    m_reduced = QImage();
    m_picture = std::move(picture);
    const qint64 pixels = qint64(m_picture.width()) * m_picture.height();
    const int longest = qMax(m_picture.width(), m_picture.height());
    if (pixels >= kReduceFromPixels || longest > kLargestScaledSide) {
        int factor = 4;
        while (longest / factor > kLargestScaledSide)
            factor *= 2;
        m_reduced = reducedCopy(m_picture, factor);
    }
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
    // The reduced copy serves whenever the picture is drawn no larger than the copy.
    const bool reduced = !m_reduced.isNull() && target.width() <= m_reduced.width() &&
                         target.height() <= m_reduced.height();
    const QImage &source = reduced ? m_reduced : m_picture;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (target.size() == source.size()) {
        painter.drawImage(dirty.topLeft(), source, dirty);
    } else {
        // The raster engine scales only the clipped part, so a paint costs the visible region.
        painter.setClipRect(dirty);
        painter.drawImage(target, source);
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
