#pragma once

#include "app/pages/pagesource.h"
#include "platform/picturebox.h"

#include <memory>

// A page made ready for the picture box: a decoded page prepared as the box keeps it (reduced
// copy, turn), or only its first frame; a rendered page with its first rendering. Made on any
// thread, shown on the window's.
struct PreparedPage {
    int pageCount = 1;                                // of the page's file
    platform::PreparedPicture picture;                // a decoded page, ready for the box;
    std::shared_ptr<platform::RenderedPage> rendered; // or a page rendered as it is drawn,
    platform::PictureForView rendering;               // with its first rendering
    qint64 bytes() const;
};

// What the box's preparation depends on, of a frame.
platform::BoxGeometry boxGeometryOf(const ViewFrame &frame);

// True when a page prepared for one frame is shown the same in the other: the part on screen
// aside, which only tells how much of a large rendered page is rendered first.
bool sameView(const ViewFrame &a, const ViewFrame &b);

// A decoded page prepared for a box of the frame's geometry, as the box would prepare it: the
// same on the window's thread (a page opened on demand) and on a worker (a page decoded ahead).
PreparedPage preparePage(PageForView page, const ViewFrame &frame);

// Of a decoded page only what the box draws first of it (see PictureBox::firstFrameOf); a
// rendered page as it is, having rendered only what is drawn.
PreparedPage firstFrameOf(PreparedPage page);

// What the box needs of a page to be shown in it, the box's top at boxTop in its parent.
ViewFrame pageFrameOf(const platform::PictureBox &box, int boxTop);

// A page made ready, into the box (on the window's thread); the count of its file's pages.
int showPreparedPage(platform::PictureBox &box, PreparedPage page);
