#pragma once

#include "platform/drawncopy.h"
#include "platform/pictureturn.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

class RenderedPage;

// The picture box with proportional display on, stretch and centring off: a picture larger than
// the box is scaled down to fit, keeping its proportions; it is drawn from the top-left corner,
// without smoothing, and the rest of the box is left unpainted.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The picture at its natural size, turned as shown (a deferred one is decoded now, a turn
    // still owed is made now). Throws PlatformError when the deferred decode fails.
    const QImage &picture() const;
    QSize pictureSize() const { return turnedSize(m_uprightSize, m_quarterTurns); }
    // A picture whose full decode waits until a paint or a caller needs it: until then its
    // reduced copy serves, which makes the first frame cheaper in time and memory. Both sizes
    // are upright, before the box's turn.
    void setDeferredPicture(QSize fullSize, QImage reduced, std::function<QImage()> decodeFull);
    // Also makes the reduced copy of a large picture, once, before it is first drawn; the box's
    // width is the one the picture will be shown in.
    void setPicture(QImage picture);
    // A page drawn by rendering it at the size shown (see renderedpage.h), with its first
    // rendering as the reduced copy and the rendering at its whole size as the deferred decode.
    void setRenderedPage(std::shared_ptr<RenderedPage> page, QImage firstRendering,
                         std::function<QImage()> renderWhole);
    RenderedPage *renderedPage() const { return m_rendered.get(); }
    // Renders what the box shows of a rendered page now, where a failure reaches the caller
    // (PlatformError) rather than the paint; nothing for a decoded picture.
    void renderShownPart();
    // What is drawn at small zoom values: the picture at 1/factor of its size, turned as shown,
    // or null for a small picture.
    const QImage &reducedPicture() const { return m_reduced; }
    // The rectangle the picture is drawn in, for the box's current size.
    QRect displayRect() const { return QRect(QPoint(0, 0), displaySize(pictureSize(), size())); }
    // True when the box's size draws the picture larger than its reduced copy, and the whole
    // picture still has to be decoded or turned for that.
    bool needsWholePicture() const;
    // False while the whole picture of a deferred one has not been decoded.
    bool hasWholePicture() const { return !m_deferred; }

    // Quarter turns clockwise of every picture shown, this one and the following ones. What is
    // drawn turns at once; the whole picture of a large one only when a zoom draws from it.
    int quarterTurns() const { return m_quarterTurns; }
    void setQuarterTurns(int quarterTurns);
    // The largest of libjpeg's decode scales (1/8, 1/4, 1/2) whose result still serves every
    // zoom value that draws from the reduced copy, for a picture of this upright size shown in
    // this box; 1 when only the whole picture serves.
    int decodeScaleFor(QSize uprightSize) const {
        return decodeScaleFor(uprightSize, width(), m_quarterTurns, devicePixelRatioF());
    }
    // The same for a box of this width and turn (on any thread).
    static int decodeScaleFor(QSize uprightSize, int boxWidth, int quarterTurns,
                              qreal devicePixelRatio);

    // The display rule, in the integer arithmetic the original platform used.
    static QSize displaySize(QSize picture, QSize area);

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    mutable QImage m_picture;                   // the whole picture, turned by m_pictureTurns
    mutable int m_pictureTurns = 0;             // lags behind m_quarterTurns until needed
    mutable std::function<QImage()> m_deferred; // the full decode, until it has run
    mutable QSize m_uprightSize;                // the whole picture's, before the box's turn
    int m_quarterTurns = 0;                     // 0 to 3, clockwise
    // Scaled far down, a large picture costs memory traffic far beyond what is drawn; its
    // reduced copy is drawn instead whenever the scale allows. It also keeps Qt's 16.16
    // fixed-point scaling within range for pictures wider or taller than 65535 pixels. It is
    // always turned by m_quarterTurns.
    QImage m_reduced;
    DrawnCopy m_drawnCopy; // what is drawn when far smaller than the picture or its reduced copy
    // The reduced copy serves whenever the picture is drawn no larger than the copy, counted in
    // the device pixels drawn (twice the logical ones each way at a device pixel ratio of 2).
    bool reducedServes(QSize target, qreal devicePixelRatio) const;
    std::shared_ptr<RenderedPage> m_rendered; // set while a rendered page is shown
    // The picture to draw at a size the reduced copy does not serve; never throws.
    const QImage &wholeForPainting() const;
};

} // namespace platform
