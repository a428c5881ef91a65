// PDF pages through poppler's Qt binding (Debian's libpoppler-qt6).
#include "platform/fileerrors.h"
#include "platform/pdfdocument.h"
#include "platform/pictureloader.h"
#include "platform/picturememory.h"
#include "platform/textfiles.h"

#include <QFile>
#include <poppler-qt6.h>

#include <mutex>

namespace platform {

namespace {

QString damagedText(const QString &path) {
    return QStringLiteral("Файл \"%1\" не открывается как PDF: он повреждён или это не PDF")
        .arg(path);
}

QString lockedText(const QString &path) {
    return QStringLiteral("PDF \"%1\" защищён паролем, а такие файлы Quillora не открывает")
        .arg(path);
}

QString noPagesText(const QString &path) {
    return QStringLiteral("В PDF \"%1\" нет ни одной страницы").arg(path);
}

QString pageFailsText(const QString &path, int index) {
    return QStringLiteral("Страница %1 из PDF \"%2\" не отрисовывается: она повреждена")
        .arg(index + 1)
        .arg(path);
}

// poppler's Qt binding sets up and tears down its global state as the first document opens and
// the last one closes, unguarded: documents of different threads open and close one at a time.
std::mutex &openCloseLock() {
    static std::mutex lock;
    return lock;
}

// poppler reports every oddity of a damaged file on the debug output; the box says enough.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(
        once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {}); });
}

} // namespace

struct PdfDocument::Data {
    QString path;
    QFile file; // read by the document for as long as it lives
    std::unique_ptr<Poppler::Document> document;
    ~Data() {
        const std::lock_guard<std::mutex> closing(openCloseLock());
        document.reset();
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString &utf8Path) {
    quietPoppler();
    auto data = std::make_unique<Data>();
    data->path = utf8Path;
    qint64 size = 0;
    // Only a regular file, opened without ever blocking, as for pictures.
    if (!openRegularFile(ToSystemPath(utf8Path), data->file, size))
        throw PlatformError(unableToOpenFileText(utf8Path));
    {
        const std::lock_guard<std::mutex> opening(openCloseLock());
        data->document = Poppler::Document::load(&data->file);
    }
    if (!data->document)
        throw PlatformError(damagedText(utf8Path));
    if (data->document->isLocked())
        throw PlatformError(lockedText(utf8Path));
    if (data->document->numPages() <= 0)
        throw PlatformError(noPagesText(utf8Path));
    data->document->setRenderBackend(Poppler::Document::SplashBackend);
    data->document->setRenderHint(Poppler::Document::Antialiasing);
    data->document->setRenderHint(Poppler::Document::TextAntialiasing);
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(data)));
}

int PdfDocument::pageCount() const {
    return m_data->document->numPages();
}

QSizeF PdfDocument::pageSize(int index) const {
    const std::unique_ptr<Poppler::Page> page = m_data->document->page(index);
    const QSizeF size = page ? page->pageSizeF() : QSizeF();
    if (size.isEmpty())
        throw PlatformError(pageFailsText(m_data->path, index));
    return size;
}

QImage PdfDocument::render(int index, double pixelsPerPoint, QRect part, int quarterTurns) const {
    const std::unique_ptr<Poppler::Page> page = m_data->document->page(index);
    if (!page || part.isEmpty())
        throw PlatformError(pageFailsText(m_data->path, index));
    checkWholePictureFits(part.size(), QImage::Format_RGB32);
    const auto rotation = static_cast<Poppler::Page::Rotation>(((quarterTurns % 4) + 4) % 4);
    const double dpi = 72.0 * pixelsPerPoint;
    QImage image =
        page->renderToImage(dpi, dpi, part.x(), part.y(), part.width(), part.height(), rotation);
    if (image.isNull())
        throw PlatformError(pageFailsText(m_data->path, index));
    // The paper is opaque: the same pixels, in the format drawn fastest.
    if (image.format() == QImage::Format_ARGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace platform
