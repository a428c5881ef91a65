#include "app/pages/pagesource.h"

#include "app/scanview/pageorder.h"
#include "platform/fileerrors.h"
#include "platform/pdfdocument.h"
#include "platform/pdfscan.h"
#include "platform/picturebox.h"
#include "platform/picturememory.h"
#include "platform/pictureturn.h"
#include "platform/renderedpage.h"
#include "platform/textfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// A PDF by its extension, or by its content when the name has no picture's extension (a dropped
// file is told by its content).
bool isPdf(const QString &path) {
    if (platform::hasPdfExtension(path))
        return true;
    if (platform::hasPictureExtension(path))
        return false;
    QFile file;
    qint64 size = 0;
    if (!platform::openRegularFile(platform::ToSystemPath(path), file, size))
        return false; // the picture loader reports it
    return platform::looksLikePdf(file.read(1024));
}

QString missingPageText(const QString &path, int index) {
    return QStringLiteral("В файле \"%1\" нет страницы %2").arg(path).arg(index + 1);
}

// The decode scale a picture of some upright size needs to fill the frame.
std::function<int(QSize)> decodeScaleIn(const ViewFrame &frame) {
    const int boxWidth = frame.area.width(), turns = frame.quarterTurns;
    const qreal ratio = frame.devicePixelRatio;
    return [boxWidth, turns, ratio](QSize upright) {
        return platform::PictureBox::decodeScaleFor(upright, boxWidth, turns, ratio);
    };
}

// A PDF page that is one scanned JPEG, decoded as a JPEG file is: the first frame from a reduced
// decode, the zoom up to the scan's own pixels. Nothing when it is not one, when its JPEG is not
// one this decoder reads, or when the scan is both coarser than kScanShownAsItIsFromPpi and
// smaller than kScanShownAsItIsFromPixels: such a page is rendered, at the pixels any PDF page
// gets, so that it can still be zoomed in on.
std::optional<PageForView> decodeScannedPdfPage(const PageRef &page, const ViewFrame &frame,
                                                const platform::ReadProgress &progress) {
    const std::optional<platform::ScannedPage> scan =
        platform::scannedPageOf(page.path, page.index);
    if (!scan)
        return std::nullopt;
    const platform::EmbeddedJpeg &jpeg = scan->jpeg;
    const QSizeF points = scan->points;
    const double pixelsPerPoint = kScanShownAsItIsFromPpi / 72.0;
    const bool fine = jpeg.pixels.width() >= int(points.width() * pixelsPerPoint) &&
                      jpeg.pixels.height() >= int(points.height() * pixelsPerPoint);
    const bool large =
        qint64(jpeg.pixels.width()) * jpeg.pixels.height() >= kScanShownAsItIsFromPixels;
    if (!fine && !large)
        return std::nullopt;
    bool stopped = false;
    const platform::ReadProgress watched = [&](qint64 done, qint64 size) {
        stopped = progress && !progress(done, size);
        return !stopped;
    };
    try {
        PageForView result;
        result.pageCount = scan->pageCount;
        result.picture = platform::loadJpegWithinForView(page.path, jpeg.start, jpeg.length,
                                                         decodeScaleIn(frame), watched);
        return result;
    } catch (const platform::PlatformError &) {
        if (stopped)
            throw;
        return std::nullopt;
    }
}

PageForView renderPdfPage(const PageRef &page, const ViewFrame &frame,
                          const platform::ReadProgress &progress) {
    // A scan first: it needs nothing of the document beyond what its check reads, so the file
    // is opened once; any other page opens the document to be rendered.
    if (std::optional<PageForView> scanned = decodeScannedPdfPage(page, frame, progress))
        return std::move(*scanned);
    const std::shared_ptr<platform::PdfDocument> document = platform::PdfDocument::open(page.path);
    const int count = document->pageCount();
    if (page.index < 0 || page.index >= count)
        throw platform::PlatformError(missingPageText(page.path, page.index));
    const QSizeF points = document->pageSize(page.index);
    const double pixelsPerPoint = kPdfPixelsPerInch / 72.0;
    const QSize natural(qMax(1, int(std::ceil(points.width() * pixelsPerPoint))),
                        qMax(1, int(std::ceil(points.height() * pixelsPerPoint))));
    const int index = page.index;
    auto rendered = std::make_shared<platform::RenderedPage>(
        natural, [document, index, points](QSize drawn, QRect part, int quarterTurns) {
            const double width = quarterTurns % 2 == 0 ? points.width() : points.height();
            return document->render(index, drawn.width() / width, part, quarterTurns);
        });
    // In device pixels, as the box renders it later on (twice each way on a high-density screen).
    const qreal ratio = frame.devicePixelRatio;
    const QSize logical = platform::PictureBox::displaySize(
        platform::turnedSize(natural, frame.quarterTurns), frame.area);
    const QSize drawn(int(std::ceil(logical.width() * ratio)),
                      int(std::ceil(logical.height() * ratio)));
    const QRect visible =
        QRectF(QPointF(frame.visible.topLeft()) * ratio, QSizeF(frame.visible.size()) * ratio)
            .toAlignedRect();
    rendered->prepare(drawn, visible, frame.quarterTurns);

    PageForView result;
    result.pageCount = count;
    result.rendered = rendered;
    // The first rendering serves as the reduced copy when it is of the whole page.
    if (rendered->renderedPart() == QRect(QPoint(0, 0), rendered->renderedSize()))
        result.picture.picture = platform::turnedPicture(rendered->image(), -frame.quarterTurns);
    result.picture.fullSize = natural;
    result.picture.decodeFull = [document, index, pixelsPerPoint, natural] {
        return document->render(index, pixelsPerPoint, QRect(QPoint(0, 0), natural), 0);
    };
    return result;
}

} // namespace

bool isPageFile(const QString &name) {
    return platform::hasPictureExtension(name) || platform::hasPdfExtension(name);
}

int pageCount(const QString &path) {
    if (isPdf(path))
        return platform::PdfDocument::open(path)->pageCount();
    return platform::pictureCount(path);
}

int pageCountOr(const QString &path, int otherwise) {
    try {
        return pageCount(path);
    } catch (const platform::PlatformError &) {
        return otherwise;
    }
}

std::optional<PageRef> neighbourPageOf(const QStringList &folderFileNames, const PageRef &current,
                                       int currentCount, int step,
                                       const std::function<int(const QString &path)> &pageCountOf) {
    const int within = current.index + step;
    if (within >= 0 && within < currentCount)
        return PageRef{current.path, within};
    const QFileInfo currentFile(current.path);
    const QString name = neighbourPage(folderFileNames, currentFile.fileName(), step);
    if (name.isEmpty())
        return std::nullopt;
    const QString path = QDir::toNativeSeparators(QDir(currentFile.absolutePath()).filePath(name));
    // Going back, a file is entered from its end.
    return PageRef{path, step > 0 ? 0 : qMax(1, pageCountOf(path)) - 1};
}

PageForView decodePageForView(const PageRef &page, const ViewFrame &frame,
                              const platform::ReadProgress &progress,
                              std::optional<int> pictureCount) {
    if (isPdf(page.path))
        return renderPdfPage(page, frame, progress);
    PageForView result;
    result.pageCount = pictureCount ? *pictureCount : platform::pictureCount(page.path);
    if (page.index < 0 || page.index >= result.pageCount)
        throw platform::PlatformError(missingPageText(page.path, page.index));
    result.picture =
        platform::loadPictureForView(page.path, decodeScaleIn(frame), page.index, progress);
    return result;
}
