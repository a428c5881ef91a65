#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <functional>

class QPainter;

namespace platform {

// Renders `part` of a page drawn whole at `drawn` pixels, turned clockwise by quarterTurns; both
// are in the turned page's pixels. Throws PlatformError when the page cannot be rendered.
using RenderPagePart = std::function<QImage(QSize drawn, QRect part, int quarterTurns)>;

// A page that is rendered at the size it is shown rather than decoded once (a PDF page): the
// drawing path beside the picture box's own. It renders at the smallest of the page's sizes
// halved again and again that is still at least as large as the drawing, so that zooming renders
// again only when it crosses such a size; a large rendering is only of what is on screen and a
// margin of one screen around it. Used by one thread (the window's) at a time.
class RenderedPage {
public:
    // Above this many pixels only the part on screen is rendered (64 MB at 4 bytes a pixel).
    static constexpr qint64 kWholePageBudget = qint64(16) << 20;

    RenderedPage(QSize uprightSize, RenderPagePart render,
                 qint64 wholePageBudget = kWholePageBudget);

    QSize uprightSize() const { return m_uprightSize; }

    // True when what is rendered serves the page drawn at `drawn` (turned) with `visible` (in the
    // drawing's coordinates) on screen.
    bool serves(QSize drawn, QRect visible, int quarterTurns) const;
    // Renders what the drawing needs unless it is there. Throws PlatformError when it fails; what
    // was rendered before stays.
    void prepare(QSize drawn, QRect visible, int quarterTurns);
    // Draws the region of the page drawn in `target` from what is rendered, scaled to it; nothing
    // when that was rendered for another turn. Never renders, never throws.
    void paint(QPainter &painter, QRect target, const QRegion &region, int quarterTurns) const;

    // What is rendered now: the page at renderedSize(), of which renderedPart().
    const QImage &image() const { return m_image; }
    QSize renderedSize() const { return m_renderedSize; }
    QRect renderedPart() const { return m_part; }

    // The size the page is rendered at for a drawing of this size, and how many halvings of the
    // turned page's size that is.
    QSize renderSizeFor(QSize drawn, int quarterTurns, int *halvings = nullptr) const;

private:
    QRect partToRender(QSize renderSize, QSize drawn, QRect visible) const;
    static QRect visibleInRendering(QSize renderSize, QSize drawn, QRect visible);

    QSize m_uprightSize;
    RenderPagePart m_render;
    qint64 m_budget;
    QImage m_image;       // the rendered part
    QSize m_renderedSize; // the whole page's size at the rendered scale
    QRect m_part;         // where m_image lies within it
    int m_halvings = -1;  // of the turned page's size, for m_renderedSize
    int m_turns = 0;      // the turn it was rendered with
};

} // namespace platform
