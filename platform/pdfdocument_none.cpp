// The build without a PDF renderer (the Windows program): every PDF gets the same clear box.
#include "platform/fileerrors.h"
#include "platform/pdfdocument.h"

namespace platform {

struct PdfDocument::Data {};

PdfDocument::PdfDocument(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString &) {
    throw PlatformError(pdfNotInThisBuildText());
}

void PdfDocument::setReadWatcher(std::function<void()>) {}

int PdfDocument::pageCount() const {
    return 0;
}

QSizeF PdfDocument::pageSize(int) const {
    return {};
}

QImage PdfDocument::render(int, double, QRect, int) const {
    throw PlatformError(pdfNotInThisBuildText());
}

} // namespace platform
