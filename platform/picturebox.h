#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace platform {

// The picture box with proportional display on, stretch and centring off: a picture larger than
// the box is scaled down to fit, keeping its proportions; it is drawn from the top-left corner,
// without smoothing, and the rest of the box is left unpainted.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The picture at its natural size (a deferred one is decoded now).
    const QImage &picture() const;
    QSize pictureSize() const { return m_deferred ? m_deferredSize : m_picture.size(); }
    // A picture whose full decode waits until a paint or a caller needs it: until then its
    // reduced copy serves, which makes the first frame cheaper in time and memory.
    void setDeferredPicture(QSize fullSize, QImage reduced, std::function<QImage()> decodeFull);
    // Also makes the reduced copy of a large picture, once, before it is first drawn; the box's
    // width is the one the picture will be shown in.
    void setPicture(QImage picture);
    // The picture at 1/factor of its size (every factor-th pixel), or null for a small picture.
    const QImage &reducedPicture() const { return m_reduced; }
    // The rectangle the picture is drawn in, for the box's current size.
    QRect displayRect() const { return QRect(QPoint(0, 0), displaySize(pictureSize(), size())); }

    // The display rule, in the integer arithmetic the original platform used.
    static QSize displaySize(QSize picture, QSize area);

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    mutable QImage m_picture;
    mutable std::function<QImage()> m_deferred; // the full decode, until it has run
    QSize m_deferredSize;
    // Scaled far down, a large picture costs memory traffic far beyond what is drawn; its
    // reduced copy is drawn instead whenever the scale allows. It also keeps Qt's 16.16
    // fixed-point scaling within range for pictures wider or taller than 65535 pixels.
    QImage m_reduced;
};

} // namespace platform
