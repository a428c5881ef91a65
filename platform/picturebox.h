#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// The picture box with proportional display on, stretch and centring off: a picture larger than
// the box is scaled down to fit, keeping its proportions; it is drawn from the top-left corner,
// without smoothing, and the rest of the box is left unpainted.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // Also makes the reduced copy of a large picture, once, before it is first drawn; the box's
    // width is the one the picture will be shown in.
    void setPicture(QImage picture);
    // The picture at 1/factor of its size (every factor-th pixel), or null for a small picture.
    const QImage &reducedPicture() const { return m_reduced; }
    // The rectangle the picture is drawn in, for the box's current size.
    QRect displayRect() const { return QRect(QPoint(0, 0), displaySize(m_picture.size(), size())); }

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
    QImage m_picture;
    // Scaled far down, a large picture costs memory traffic far beyond what is drawn; its
    // reduced copy is drawn instead whenever the scale allows. It also keeps Qt's 16.16
    // fixed-point scaling within range for pictures wider or taller than 65535 pixels.
    QImage m_reduced;
};

} // namespace platform
