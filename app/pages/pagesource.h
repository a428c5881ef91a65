#pragma once

#include "app/pages/pageref.h"
#include "platform/pictureloader.h"

#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class RenderedPage;
}

// Files as sources of pages: a picture is one page, a PDF or a multi-page TIFF several. Nothing
// here touches a widget; decodePageForView runs on any thread.

// True for names that are pages of a folder: the picture loader's extensions and PDFs.
bool isPageFile(const QString &name);

// How many pages the file holds. Throws PlatformError as showing its first page would (a file
// that cannot be opened, a damaged or locked PDF). Reads no page.
int pageCount(const QString &path);
// The same, with `otherwise` where the file cannot be counted (its own page shows the error).
int pageCountOr(const QString &path, int otherwise);

// The page the next (step 1) or previous (step -1) key shows after `current`, a page of a file
// with currentCount pages: the next page within the file, or else the first page of the next
// file of the folder, or when going back the last page of the previous file (pageCountOf tells
// how many a file of the folder has). Empty at either end of the folder. folderFileNames are the
// names (not paths) of the files of current's folder that are pages.
std::optional<PageRef> neighbourPageOf(const QStringList &folderFileNames, const PageRef &current,
                                       int currentCount, int step,
                                       const std::function<int(const QString &path)> &pageCountOf);

// What the view needs of a page to show its first frame; taken from the window before decoding.
struct ViewFrame {
    QSize area;                   // the picture box's size: the width it is drawn in, the zoom
    QRect visible;                // the part of the box on screen, in its coordinates
    int quarterTurns = 0;         // the box's turn
    qreal devicePixelRatio = 1.0; // of the screen the box is on
};

// A page decoded for the view.
struct PageForView {
    int pageCount = 1;                // of the page's file
    platform::PictureForView picture; // upright: the whole or a reduced decode; for a rendered
                                      // page its first rendering (null if only a part) and the
                                      // rendering at its whole size as decodeFull
    std::shared_ptr<platform::RenderedPage> rendered; // set for a page rendered as drawn (PDF)
};

// Decodes (or renders) the page at the scale the frame needs: a large JPEG at a reduced scale,
// a PDF page at the size drawn, rendering only what is on screen when that is large. Opens what
// it reads itself, so that it may run beside the window's thread. Throws PlatformError; also
// when `progress`, told of the reading of a picture file, says to stop. pictureCount: the
// picture file's pages where they were counted for the file as it is (a TIFF of many thousand
// pages takes long to count), else counted here.
PageForView decodePageForView(const PageRef &page, const ViewFrame &frame,
                              const platform::ReadProgress &progress = {},
                              std::optional<int> pictureCount = std::nullopt);

// A PDF page's size as a picture: its size at this many pixels per inch. The zoom never draws a
// page larger than that, as it never enlarges a picture beyond its own size.
inline constexpr double kPdfPixelsPerInch = 600.0;
// A PDF page that is one scanned JPEG of at least this many pixels an inch, or of at least this
// many pixels whatever the inch it claims, is shown as the scan, at its own pixels.
inline constexpr double kScanShownAsItIsFromPpi = 300.0;
inline constexpr qint64 kScanShownAsItIsFromPixels = qint64(16) << 20;
