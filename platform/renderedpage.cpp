/*
 * Keeps one rendering of a page and reuses it while it is sharp enough and covers what is on
 * screen. prepare() asks serves() first; if the answer is no, it chooses a size and a part, calls
 * the render callback and replaces the kept state. paint() only maps that state onto the target,
 * so prepare() has to run before it with the same turn. serves() and partToRender() share
 * visibleInRendering(), so both judge the visible area alike.
 */
#include "platform/renderedpage.h"

#include "platform/pictureturn.h"

#include <QPainter>

#include <cmath>

namespace platform {

namespace {

// Where nothing of the box is on screen (not shown yet), this much of its top-left is taken as
// the screen.
constexpr QSize kAssumedScreen(1920, 1080);

// Works from the full size each time, so rounding up does not add up over the halvings: 5 halved
// once gives 3. No side falls below 1.
QSize halved(QSize size, int halvings) {
    const double factor = std::ldexp(1.0, -halvings);
    return QSize(qMax(1, int(std::ceil(size.width() * factor))),
                 qMax(1, int(std::ceil(size.height() * factor))));
}

} // namespace

RenderedPage::RenderedPage(QSize uprightSize, RenderPagePart render, qint64 wholePageBudget)
    : m_uprightSize(uprightSize), m_render(std::move(render)), m_budget(wholePageBudget) {}

QSize RenderedPage::renderSizeFor(QSize drawn, int quarterTurns, int *halvings) const {
    const QSize page = turnedSize(m_uprightSize, quarterTurns);
    int count = 0;
    if (!drawn.isEmpty()) {
        // For a page of 1000x800 drawn at 300x240, 500x400 still covers the drawing but 250x200
        // does not, so count ends at 1. The bound is needed because sides stop at 1, where a
        // drawing of one pixel would never end the loop.
        while (count < 30) {
            const QSize next = halved(page, count + 1);
            if (next.width() < drawn.width() || next.height() < drawn.height())
                break;
            ++count;
        }
    }
    if (halvings)
        *halvings = count;
    return halved(page, count);
}

QRect RenderedPage::visibleInRendering(QSize renderSize, QSize drawn, QRect visible) {
    visible &= QRect(QPoint(0, 0), drawn);
    if (visible.isEmpty())
        visible = QRect(QPoint(0, 0), kAssumedScreen) & QRect(QPoint(0, 0), drawn);
    // Rounded outwards so that partly covered pixels count. With 300 drawn over 500 rendered,
    // columns 10 to 19 become 16 to 33; right() is inclusive, hence the + 1 and - 1. Callers must
    // pass a drawn size that is not empty.
    const double sx = double(renderSize.width()) / drawn.width();
    const double sy = double(renderSize.height()) / drawn.height();
    const QRect scaled(
        QPoint(int(std::floor(visible.left() * sx)), int(std::floor(visible.top() * sy))),
        QPoint(int(std::ceil((visible.right() + 1) * sx)) - 1,
               int(std::ceil((visible.bottom() + 1) * sy)) - 1));
    return scaled & QRect(QPoint(0, 0), renderSize);
}

QRect RenderedPage::partToRender(QSize renderSize, QSize drawn, QRect visible) const {
    const QRect whole(QPoint(0, 0), renderSize);
    if (qint64(renderSize.width()) * renderSize.height() <= m_budget)
        return whole;
    const QRect shown = visibleInRendering(renderSize, drawn, visible);
    // A full margin makes up to nine times the shown area. If that exceeds the budget the margin
    // is dropped, but the shown part is returned whatever its size.
    const QRect withMargin =
        shown.adjusted(-shown.width(), -shown.height(), shown.width(), shown.height()) & whole;
    if (qint64(withMargin.width()) * withMargin.height() <= m_budget)
        return withMargin;
    return shown;
}

bool RenderedPage::serves(QSize drawn, QRect visible, int quarterTurns) const {
    if (drawn.isEmpty())
        return true; // nothing of it is drawn
    if (m_image.isNull() || (quarterTurns - m_turns) % 4 != 0)
        return false;
    int halvings = 0;
    renderSizeFor(drawn, quarterTurns, &halvings);
    // As sharp as the drawing needs, and not more than twice as large each way: zooming out far
    // renders again, smaller.
    if (halvings < m_halvings || halvings > m_halvings + 1)
        return false;
    return m_part.contains(visibleInRendering(m_renderedSize, drawn, visible));
}

void RenderedPage::prepare(QSize drawn, QRect visible, int quarterTurns) {
    if (serves(drawn, visible, quarterTurns))
        return;
    int halvings = 0;
    const QSize renderSize = renderSizeFor(drawn, quarterTurns, &halvings);
    const QRect part = partToRender(renderSize, drawn, visible);
    // Rendered into a local first: if this throws, no member has changed and the old image still
    // matches its size, part and turn.
    QImage image = m_render(renderSize, part, quarterTurns);
    m_image = std::move(image);
    m_renderedSize = renderSize;
    m_part = part;
    m_halvings = halvings;
    m_turns = ((quarterTurns % 4) + 4) % 4;
}

void RenderedPage::paint(QPainter &painter, QRect target, const QRegion &region,
                         int quarterTurns) const {
    if (m_image.isNull() || target.isEmpty() || ((quarterTurns - m_turns) % 4) != 0)
        return;
    const double sx = double(target.width()) / m_renderedSize.width();
    const double sy = double(target.height()) / m_renderedSize.height();
    const QRectF drawnPart(target.left() + m_part.left() * sx, target.top() + m_part.top() * sy,
                           m_part.width() * sx, m_part.height() * sy);
    const bool natural = target.size() == m_renderedSize;
    for (const QRect &rect : region) {
        const QRect clip = rect & target;
        if (clip.isEmpty())
            continue;
        if (natural) {
            // From target to image coordinates: with the target at x 10 and the part at x 100, a
            // clip at x 150 reads image column 40.
            const QRect source = clip.translated(-target.topLeft() - m_part.topLeft()) &
                                 QRect(QPoint(0, 0), m_image.size());
            painter.drawImage(source.topLeft() + target.topLeft() + m_part.topLeft(), m_image,
                              source);
        } else {
            // Under a rectangular clip the raster engine scales just the clipped part.
            painter.setClipRect(clip);
            painter.drawImage(drawnPart, m_image);
        }
    }
}

} // namespace platform
