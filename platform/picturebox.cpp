#include "platform/picturebox.h"

#include "platform/busycursor.h"
#include "platform/renderedpage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

#include <new>
#include <utility>

namespace platform {

namespace {

// Scaling a picture far down costs reading far more of it than is drawn: the reduced copy is
// made just large enough to serve zoom values up to this one, the range a page is read at on
// a full-HD screen. Above it the picture itself is drawn.
constexpr int kServedZoom = 1536;
// Qt's scaled drawing counts source pixels in 16.16 fixed point and goes wrong past 65535.
// Pictures longer than this are always drawn from a copy whose sides stay far below that.
constexpr int kLongestDrawnSide = 32767;
constexpr int kLongestCopySide = 16383;

// A size shown in logical pixels, in the device pixels it covers on the screen.
QSize inDevicePixels(QSize logical, qreal devicePixelRatio) {
    return QSize(qCeil(logical.width() * devicePixelRatio),
                 qCeil(logical.height() * devicePixelRatio));
}

// Every factor-th pixel is kept; 1 for a picture that needs no reduced copy. The factor need
// not be a power of two: the closer the copy is to the size drawn, the less is read.
int reductionFactor(QSize picture, int areaWidth, qreal devicePixelRatio) {
    const int longest = qMax(picture.width(), picture.height());
    if (longest > kLongestDrawnSide)
        return (longest + kLongestCopySide - 1) / kLongestCopySide;
    const QSize served = inDevicePixels(
        PictureBox::displaySize(picture, QSize(areaWidth, kServedZoom)), devicePixelRatio);
    if (served.isEmpty())
        return 1; // nothing of it is drawn
    return qMax(1, qMin(picture.width() / served.width(), picture.height() / served.height()));
}

} // namespace

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    // A resize repaints only where the picture was and is (see resizeEvent), not the whole box.
    setAttribute(Qt::WA_StaticContents);
}

void PictureBox::resizeEvent(QResizeEvent *event) {
    if (!event->oldSize().isValid()) {
        update();
        return;
    }
    update(QRegion(QRect(QPoint(0, 0), displaySize(pictureSize(), event->oldSize()))) +
           displayRect());
}

const QImage &PictureBox::picture() const {
    if (m_deferred) {
        // Kept until it succeeds: a decode that failed is tried again at the next call.
        m_picture = m_deferred();
        m_deferred = nullptr;
        m_pictureTurns = 0;
        m_uprightSize = m_picture.size(); // the file may have changed since
    }
    if (const int by = m_quarterTurns - m_pictureTurns; by % 2 != 0) {
        // A quarter turn needs a second buffer: without room for it the picture stays as it was.
        QImage turned = turnedPicture(m_picture, by);
        if (turned.isNull() && !m_picture.isNull())
            throw std::bad_alloc();
        m_picture = std::move(turned);
    } else if (by != 0) {
        m_picture = turnedPicture(std::move(m_picture), by); // in place
    }
    m_pictureTurns = m_quarterTurns;
    return m_picture;
}

const QImage &PictureBox::wholeForPainting() const {
    // A paint never decodes or turns a large picture: the handler that made it needed (a zoom,
    // a turn) has done so under the busy cursor, or reported why not; until then the reduced
    // copy, enlarged, shows.
    const bool ready = !m_deferred && m_pictureTurns == m_quarterTurns && !m_picture.isNull();
    return ready || m_reduced.isNull() ? picture() : m_reduced;
}

void PictureBox::setDeferredPicture(QSize fullSize, QImage reduced,
                                    std::function<QImage()> decodeFull) {
    setPrepared(prepare({std::move(reduced), fullSize, std::move(decodeFull)}, boxGeometry()));
}

void PictureBox::setPicture(QImage upright) {
    const QSize size = upright.size();
    setPrepared(prepare({std::move(upright), size, {}}, boxGeometry()));
}

PreparedPicture PictureBox::prepare(PictureForView picture, const BoxGeometry &geometry) {
    PreparedPicture prepared;
    prepared.geometry = geometry;
    if (picture.decodeFull) {
        // The reduced decode is what is drawn; the whole waits.
        prepared.reduced = turnedPicture(std::move(picture.picture), geometry.quarterTurns);
        prepared.uprightSize = picture.fullSize;
        prepared.decodeFull = std::move(picture.decodeFull);
        return prepared;
    }
    prepared.uprightSize = picture.picture.size();
    const QSize shown = turnedSize(prepared.uprightSize, geometry.quarterTurns);
    if (const int factor = reductionFactor(shown, geometry.size.width(), geometry.devicePixelRatio);
        factor > 1) {
        // Large: the whole is turned only when a zoom draws from it.
        prepared.reduced =
            turnedPicture(reducedCopy(picture.picture, factor), geometry.quarterTurns);
        prepared.whole = std::move(picture.picture);
    } else {
        prepared.whole = turnedPicture(std::move(picture.picture), geometry.quarterTurns);
        prepared.wholeTurns = geometry.quarterTurns;
    }
    return prepared;
}

PreparedPicture PictureBox::firstFrameOf(PreparedPicture picture) {
    const BoxGeometry &geometry = picture.geometry;
    const QSize target =
        displaySize(turnedSize(picture.uprightSize, geometry.quarterTurns), geometry.size);
    const QSize drawn = inDevicePixels(target, geometry.devicePixelRatio);
    const QImage &reduced = picture.reduced;
    const QImage *served = nullptr;
    if (!reduced.isNull() && drawn.width() <= reduced.width() && drawn.height() <= reduced.height())
        served = &reduced;
    else if (reduced.isNull() && !picture.whole.isNull() &&
             picture.wholeTurns == geometry.quarterTurns)
        served = &picture.whole; // a small picture, turned already
    if (!served || drawn.isEmpty() || drawn == served->size())
        return picture;
    // Drawn as paintEvent draws it, from the copy it would draw from; the raster engine steps
    // through the source the same way whatever part of the target a clip leaves.
    DrawnCopy drawnCopy;
    const QImage &source = drawnCopy.forDrawing(*served, drawn, nullptr).image;
    QImage frame(drawn, source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                 : QImage::Format_RGB32);
    if (frame.isNull())
        return picture; // no memory for it: kept whole
    frame.setDevicePixelRatio(geometry.devicePixelRatio);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (target == source.size())
            painter.drawImage(QPoint(0, 0), source);
        else
            painter.drawImage(QRect(QPoint(0, 0), target), source);
    }
    frame.setDevicePixelRatio(1.0);
    PreparedPicture firstFrame;
    firstFrame.reduced = std::move(frame);
    firstFrame.uprightSize = picture.uprightSize;
    firstFrame.wholeTurns = geometry.quarterTurns;
    firstFrame.geometry = geometry;
    firstFrame.firstFrameOnly = true;
    return firstFrame;
}

std::optional<PictureBox::WholePictureJob> PictureBox::wholePictureJob() const {
    if (m_firstFrameOnly || m_rendered || (!m_deferred && m_pictureTurns == m_quarterTurns))
        return std::nullopt;
    WholePictureJob job;
    job.picture = m_pictureSerial;
    job.quarterTurns = m_quarterTurns;
    job.uprightSize = m_uprightSize;
    // The decode, or the picture kept (shared, not copied) to be turned.
    const int from = m_deferred ? 0 : m_pictureTurns;
    job.make = [decode = m_deferred, kept = m_deferred ? QImage() : m_picture,
                by = m_quarterTurns - from]() mutable {
        QImage whole = decode ? decode() : std::move(kept);
        const bool none = whole.isNull();
        QImage turned = turnedPicture(std::move(whole), by);
        if (turned.isNull() && !none)
            throw std::bad_alloc(); // no room for the turned copy
        return turned;
    };
    return job;
}

bool PictureBox::setWholePicture(quint64 picture, int quarterTurns, QImage whole) {
    if (picture != m_pictureSerial || m_firstFrameOnly || whole.isNull())
        return false;
    m_picture = std::move(whole);
    m_pictureTurns = quarterTurns;
    m_deferred = nullptr;
    m_uprightSize = turnedSize(m_picture.size(), -quarterTurns); // the file may have changed
    m_drawnCopy.clear();
    update();
    return true;
}

void PictureBox::setPrepared(PreparedPicture prepared) {
    ++m_pictureSerial;
    m_rendered.reset();
    m_drawnCopy.clear();
    m_firstFrameOnly = prepared.firstFrameOnly;
    m_picture = std::move(prepared.whole);
    m_pictureTurns = prepared.wholeTurns;
    m_uprightSize = prepared.uprightSize;
    m_deferred = std::move(prepared.decodeFull);
    // Turned since it was prepared: what is drawn catches up now, as in setQuarterTurns.
    m_reduced =
        turnedPicture(std::move(prepared.reduced), m_quarterTurns - prepared.geometry.quarterTurns);
    if (m_reduced.isNull() && !m_deferred)
        picture();
    update();
    emit pictureReplaced();
}

void PictureBox::setRenderedPage(std::shared_ptr<RenderedPage> page, QImage firstRendering,
                                 std::function<QImage()> renderWhole) {
    const QSize fullSize = page->uprightSize();
    setDeferredPicture(fullSize, std::move(firstRendering), std::move(renderWhole));
    m_rendered = std::move(page);
}

void PictureBox::renderShownPart() {
    if (!m_rendered)
        return;
    // Rendered in device pixels: as sharp as a high-density screen shows.
    const qreal ratio = devicePixelRatioF();
    const QSize drawn = inDevicePixels(displayRect().size(), ratio);
    const QRectF shownLogical = visibleRegion().boundingRect();
    const QRect shown =
        QRectF(shownLogical.topLeft() * ratio, shownLogical.size() * ratio).toAlignedRect();
    if (m_rendered->serves(drawn, shown, m_quarterTurns))
        return;
    const BusyCursor busy;
    m_rendered->prepare(drawn, shown, m_quarterTurns);
}

bool PictureBox::reducedServes(QSize target, qreal devicePixelRatio) const {
    const QSize drawn = inDevicePixels(target, devicePixelRatio);
    if (m_firstFrameOnly)
        return drawn == m_reduced.size();
    return !m_reduced.isNull() && drawn.width() <= m_reduced.width() &&
           drawn.height() <= m_reduced.height();
}

bool PictureBox::needsWholePicture() const {
    if (m_rendered)
        return false; // rendered at every size it is drawn
    const QSize target = displayRect().size();
    return !target.isEmpty() && !reducedServes(target, devicePixelRatioF()) &&
           (m_deferred || m_pictureTurns != m_quarterTurns);
}

void PictureBox::setQuarterTurns(int quarterTurns) {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const int by = turns - m_quarterTurns;
    m_quarterTurns = turns;
    m_drawnCopy.clear();
    // What is drawn turns now; a large whole picture waits until a zoom draws from it.
    if (!m_reduced.isNull())
        m_reduced = turnedPicture(std::move(m_reduced), by);
    else if (!m_deferred)
        picture();
    update();
}

int PictureBox::decodeScaleFor(QSize uprightSize, int boxWidth, int quarterTurns,
                               qreal devicePixelRatio) {
    const QSize shown = turnedSize(uprightSize, quarterTurns);
    const QSize served =
        inDevicePixels(displaySize(shown, QSize(boxWidth, kServedZoom)), devicePixelRatio);
    if (served.isEmpty())
        return 1;
    for (const int scale : {8, 4, 2}) {
        const int width = shown.width() / scale, height = shown.height() / scale;
        if (width >= served.width() && height >= served.height() &&
            qMax(width, height) <= kLongestDrawnSide)
            return scale;
    }
    return 1;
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
    if (!event->region().intersects(target))
        return;
    if (m_rendered) {
        QPainter painter(this);
        try {
            renderShownPart();
        } catch (...) {
            // The zoom's or the turn's handler reports it; what was rendered still shows.
        }
        m_rendered->paint(painter, target, event->region(), m_quarterTurns);
        for (const QRect &rect : event->region())
            if (m_toned && !(rect & target).isEmpty())
                toneDrawnPart(painter, rect & target, m_tone);
        return;
    }
    QPainter painter(this);
    // Drawn from device pixels: on a high-density screen the copy must serve all of them.
    const qreal devicePixelRatio = qMax(1.0, painter.deviceTransform().m11());
    const QImage &served =
        reducedServes(target.size(), devicePixelRatio) ? m_reduced : wholeForPainting();
    if (served.isNull())
        return;
    const DrawnCopy::Source drawn = m_drawnCopy.forDrawing(
        served, inDevicePixels(target.size(), devicePixelRatio), m_toned ? &m_tone : nullptr);
    const QImage &source = drawn.image;
    const bool toneHere = m_toned && !drawn.toned; // or the copy drawn from is toned already
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Rectangle by rectangle: the region left between the controls above is not one, and the
    // raster engine takes its fast scaling path only under a rectangular clip. It scales just
    // the clipped part, so a paint costs the visible region.
    for (const QRect &rect : event->region()) {
        const QRect part = rect & target;
        if (part.isEmpty())
            continue;
        if (toneHere && drawTonedPart(painter, target, source, part, m_tone))
            continue;
        if (target.size() == source.size()) {
            painter.drawImage(part.topLeft(), source, part);
        } else {
            painter.setClipRect(part);
            painter.drawImage(target, source);
        }
        if (toneHere)
            toneDrawnPart(painter, part, m_tone);
    }
}

void PictureBox::setToneTable(const ToneTable &table) {
    if (table == m_tone)
        return;
    m_tone = table;
    m_toned = !table.isIdentity();
    update();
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
