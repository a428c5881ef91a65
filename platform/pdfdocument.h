#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// A PDF opened to show its pages one at a time, each rendered only when and as large as it is
// drawn. One document serves one thread at a time; another thread opens its own, and neither
// waits for the other.
class PdfDocument {
public:
    // Opens the file (a regular file only, as pictures are). Throws PlatformError with the text
    // to show for a file that cannot be opened, is damaged or no PDF, asks for a password, or
    // has no pages; where the build has no PDF renderer, with pdfNotInThisBuildText().
    static std::unique_ptr<PdfDocument> open(const QString &utf8Path);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    int pageCount() const;
    // The page's size in points, upright as the page says it is seen. Throws for a page that
    // cannot be read.
    QSizeF pageSize(int index) const;
    // The part of the page drawn at pixelsPerPoint, turned clockwise by quarterTurns; `part` is
    // in the pixels of the turned page. Throws PlatformError when it cannot be rendered.
    QImage render(int index, double pixelsPerPoint, QRect part, int quarterTurns) const;

    // For the tests: called on the reading thread before each read of any document's file, as
    // it is opened and as its pages are drawn, so that a test can hold one halfway. Set it while
    // no document is in use.
    static void setReadWatcher(std::function<void()> watcher);

private:
    struct Data;
    explicit PdfDocument(std::unique_ptr<Data> data);
    std::unique_ptr<Data> m_data;
};

// True when the path ends in ".pdf" (any case).
bool hasPdfExtension(const QString &path);
// True when the bytes start as a PDF does (for a name without extension).
bool looksLikePdf(const QByteArray &start);

// The box for a PDF where the build cannot render one (the Windows program).
QString pdfNotInThisBuildText();

} // namespace platform
