#pragma once

#include "platform/drawncopy.h"
#include "platform/pictureloader.h"
#include "platform/picturetone.h"
#include "platform/pictureturn.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class RenderedPage;

// What the box's preparation of a picture depends on, taken from the box on the window's
// thread so that a picture can be prepared for it on any other.
struct BoxGeometry {
    QSize size;                   // the box's: the width the picture is shown in, and the zoom
    int quarterTurns = 0;         // 0 to 3, clockwise
    qreal devicePixelRatio = 1.0; // of the screen the box is on
    friend bool operator==(const BoxGeometry &, const BoxGeometry &) = default;
};

// A picture made ready to be shown in a box of a given geometry: what the box keeps of it, with
// the reduced copy made and the turn applied. Made on any thread, shown on the window's.
struct PreparedPicture {
    QImage whole;                       // the whole picture, turned by wholeTurns; null while
    int wholeTurns = 0;                 // its decode is deferred
    QImage reduced;                     // drawn at small zoom values, turned by geometry's turn
    QSize uprightSize;                  // the whole picture's, before the turn
    std::function<QImage()> decodeFull; // the deferred decode of the whole, if any
    BoxGeometry geometry;               // what it was prepared for
    // Only the first frame: `reduced` is the picture as the box draws it at geometry's size (in
    // device pixels), nothing else of it is kept. Another size or turn needs the picture.
    bool firstFrameOnly = false;
    qint64 bytes() const { return whole.sizeInBytes() + reduced.sizeInBytes(); }
};

// The picture box with proportional display on, stretch and centring off: a picture larger than
// the box is scaled down to fit, keeping its proportions; it is drawn from the top-left corner,
// without smoothing, and the rest of the box is left unpainted.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The picture at its natural size, turned as shown (a deferred one is decoded now, a turn
    // still owed is made now); null while only a first frame is shown. Throws PlatformError when
    // the deferred decode fails.
    const QImage &picture() const;
    QSize pictureSize() const { return turnedSize(m_uprightSize, m_quarterTurns); }
    QSize uprightSize() const { return m_uprightSize; } // before the box's turn
    // A picture whose full decode waits until a paint or a caller needs it: until then its
    // reduced copy serves, which makes the first frame cheaper in time and memory. Both sizes
    // are upright, before the box's turn.
    void setDeferredPicture(QSize fullSize, QImage reduced, std::function<QImage()> decodeFull);
    // Also makes the reduced copy of a large picture, once, before it is first drawn; the box's
    // width is the one the picture will be shown in.
    void setPicture(QImage picture);
    // What setPicture and setDeferredPicture do to a picture before it is shown, for a box of
    // this geometry, on any thread; then shown by setPrepared (turned again if the box has been
    // turned since).
    static PreparedPicture prepare(PictureForView picture, const BoxGeometry &geometry);
    void setPrepared(PreparedPicture prepared);
    BoxGeometry boxGeometry() const { return {size(), m_quarterTurns, devicePixelRatioF()}; }
    // Only what the box draws first of a prepared picture, at its geometry's size, exactly as it
    // would draw it: far less to keep than the picture when that is drawn scaled down. The
    // picture itself when it is drawn at its own size, or would be drawn from the whole.
    static PreparedPicture firstFrameOf(PreparedPicture picture);
    // True while the box shows a first frame only: the picture must be prepared and set anew
    // before the box is drawn at another size or turned (until then the frame is drawn scaled).
    bool showsFirstFrameOnly() const { return m_firstFrameOnly; }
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
    bool hasWholePicture() const { return !m_deferred && !m_firstFrameOnly; }

    // What is owed of the whole picture for drawing it as the box now stands (the deferred
    // decode, the turn), to be made off the window's thread and handed back by
    // setWholePicture. Nothing when nothing is owed, or while only a first frame is shown.
    struct WholePictureJob {
        quint64 picture = 0;          // which picture it is for (pictureSerial)
        int quarterTurns = 0;         // the turn it is made for
        QSize uprightSize;            // the whole picture's, as far as the box knows it
        std::function<QImage()> make; // any thread; throws PlatformError as picture() would
    };
    std::optional<WholePictureJob> wholePictureJob() const;
    // Counts the pictures set: a job's result is for the picture it was made for only.
    quint64 pictureSerial() const { return m_pictureSerial; }
    // The job's result (turned by quarterTurns): taken when the box still shows that picture,
    // drawn from once the box stands at that turn; false (and nothing changes) otherwise.
    bool setWholePicture(quint64 picture, int quarterTurns, QImage whole);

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

    // What every pixel goes through on its way to the screen; the picture itself is kept as is.
    void setToneTable(const ToneTable &table);
    const ToneTable &toneTable() const { return m_tone; }

signals:
    // Another picture is shown (not the same one turned or decoded whole).
    void pictureReplaced();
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
    bool m_firstFrameOnly = false; // m_reduced is what is drawn at exactly its size; no picture
    quint64 m_pictureSerial = 0;   // counts setPrepared
    DrawnCopy m_drawnCopy; // what is drawn when far smaller than the picture or its reduced copy
    // The reduced copy serves whenever the picture is drawn no larger than the copy, counted in
    // the device pixels drawn (twice the logical ones each way at a device pixel ratio of 2).
    bool reducedServes(QSize target, qreal devicePixelRatio) const;
    std::shared_ptr<RenderedPage> m_rendered; // set while a rendered page is shown
    // The picture to draw at a size the reduced copy does not serve; never throws.
    const QImage &wholeForPainting() const;
    ToneTable m_tone = ToneTable::identity(); // looked up after drawing (picturetone.h)…
    bool m_toned = false;                     // …unless it is the identity
};

} // namespace platform
