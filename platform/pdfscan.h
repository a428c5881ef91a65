#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace platform {

// Where a PDF page that is nothing but one scanned JPEG picture keeps that picture: its bytes
// lie as they are in the file, so the page can be decoded like a JPEG file, at the reduced
// scale the screen needs, instead of rendered whole.
struct EmbeddedJpeg {
    qint64 start = 0; // in the PDF file
    qint64 length = 0;
    QSize pixels; // as the PDF says
};

// A scanned page as the file holds it, with what showing it needs of the document, so that
// such a page is shown with the file opened once.
struct ScannedPage {
    EmbeddedJpeg jpeg;
    QSizeF points;     // the page's size, upright
    int pageCount = 0; // of the document
};

// The page's JPEG, when the page (0-based) draws exactly one JPEG picture in grey or RGB, upright
// and unmirrored, over the whole of its visible area, and nothing else that shows (invisible
// text, as a text layer found by recognition is, may be there). Nothing for any other page, for
// an encrypted or damaged file, and where the build has no PDF renderer.
std::optional<ScannedPage> scannedPageOf(const QString &utf8Path, int pageIndex);

} // namespace platform
