/*
 * Takes a page from its decode to the picture box: preparePage readies it and showPreparedPage
 * hands it over. Both kinds of page travel in one PreparedPage, told apart by `rendered`: when
 * that is set, `rendering` holds the first rendering and the means of a full one, and `picture` is
 * left as it was constructed.
 */
#include "app/pages/preparedpage.h"

#include "platform/renderedpage.h"

qint64 PreparedPage::bytes() const {
    return picture.bytes() + rendering.picture.sizeInBytes() +
           (rendered ? rendered->image().sizeInBytes() : 0);
}

platform::BoxGeometry boxGeometryOf(const ViewFrame &frame) {
    return {frame.area, frame.quarterTurns, frame.devicePixelRatio};
}

bool sameView(const ViewFrame &a, const ViewFrame &b) {
    return boxGeometryOf(a) == boxGeometryOf(b);
}

PreparedPage preparePage(PageForView page, const ViewFrame &frame) {
    PreparedPage prepared;
    prepared.pageCount = page.pageCount;
    if (page.rendered) {
        prepared.rendered = std::move(page.rendered);
        prepared.rendering = std::move(page.picture);
    } else {
        prepared.picture =
            platform::PictureBox::prepare(std::move(page.picture), boxGeometryOf(frame));
    }
    return prepared;
}

PreparedPage firstFrameOf(PreparedPage page) {
    if (!page.rendered)
        page.picture = platform::PictureBox::firstFrameOf(std::move(page.picture));
    return page;
}

ViewFrame pageFrameOf(const platform::PictureBox &box, int boxTop) {
    const QRect whole(QPoint(0, 0), box.size());
    // The parent's rectangle in the box's coordinates, for the top the box will have rather than
    // its present one: with boxTop -300 and a parent 600 high, rows 300 to 899 are on screen, as
    // far as the box reaches.
    const QRect area(QPoint(-box.x(), -boxTop), box.parentWidget()->size());
    return {box.size(), area & whole, box.quarterTurns(), box.devicePixelRatioF()};
}

int showPreparedPage(platform::PictureBox &box, PreparedPage page) {
    if (page.rendered)
        box.setRenderedPage(std::move(page.rendered), std::move(page.rendering.picture),
                            std::move(page.rendering.decodeFull));
    else
        box.setPrepared(std::move(page.picture));
    return page.pageCount;
}
