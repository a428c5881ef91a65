// PDF pages through poppler's Qt binding (Debian's libpoppler-qt6).
#include "platform/fileerrors.h"
#include "platform/pdfdocument.h"
#include "platform/pictureloader.h"
#include "platform/picturememory.h"
#include "platform/popplercore.h"
#include "platform/textfiles.h"

#include <QFile>
#include <poppler-qt6.h>
#include <poppler/GlobalParams.h>
#include <poppler/XRef.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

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

std::function<void()> &readWatcher() {
    static std::function<void()> watcher;
    return watcher;
}

// poppler reports every oddity of a damaged file on the debug output; the box says enough.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(
        once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {}); });
}

// The file as poppler reads it. poppler guards its own global set-up, so documents of different
// threads open, parse and close side by side: nothing here makes one wait for another. A page
// count that the file gets wrong can be put right in the bytes read; the file stays as it is.
class PdfFileReader final : public QIODevice {
public:
    explicit PdfFileReader(QFile &file) : m_file(file) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    // These bytes are read at `at` in place of the file's.
    void overlay(qint64 at, const QByteArray &bytes) {
        m_overlayAt = at;
        m_overlay = bytes;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (const std::function<void()> &watcher = readWatcher())
            watcher();
        const qint64 from = pos();
        if (m_file.pos() != from && !m_file.seek(from))
            return -1;
        const qint64 read = m_file.read(data, maxSize);
        const qint64 start = qMax(from, m_overlayAt);
        const qint64 end = qMin(from + read, m_overlayAt + m_overlay.size());
        if (start < end)
            std::memcpy(data + (start - from), m_overlay.constData() + (start - m_overlayAt),
                        size_t(end - start));
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    qint64 m_overlayAt = 0;
    QByteArray m_overlay;
};

// The pages under a node of the page tree, walked as poppler walks it; a node met twice counts
// once.
int pagesUnder(Object &node, XRef &xref, std::set<Ref> &seen, int depth) {
    Object kids = node.dictLookup("Kids");
    if (!kids.isArray())
        return node.isDict("Pages") ? 0 : 1;
    if (depth > 64)
        return 0;
    int pages = 0;
    for (int i = 0; i < kids.arrayGetLength(); ++i) {
        const Object &kidRef = kids.arrayGetNF(i);
        if (!kidRef.isRef() || !seen.insert(kidRef.getRef()).second)
            continue;
        Object kid = xref.fetch(kidRef.getRef());
        if (kid.isDict())
            pages += pagesUnder(kid, xref, seen, depth + 1);
    }
    return pages;
}

// When the page tree's top says more pages than the file has objects, poppler counts none. The
// digits to read in place of that count (the pages the tree really holds, as wide as the count
// written, spaces after), and where they lie; nothing for any other file.
std::optional<std::pair<qint64, QByteArray>> pageCountCorrection(const QString &utf8Path,
                                                                 QFile &file) {
    static const auto quiet = [](ErrorCategory, Goffset, const char *) {};
    const GlobalParamsIniter settings(quiet);
    const std::unique_ptr<PDFDoc> document = openPopplerCoreDocument(utf8Path);
    if (!document || !document->isOk() || document->isEncrypted())
        return std::nullopt;
    XRef &xref = *document->getXRef();
    Object catalog = xref.getCatalog();
    if (!catalog.isDict())
        return std::nullopt;
    const Object &rootRef = catalog.dictLookupNF("Pages");
    if (!rootRef.isRef())
        return std::nullopt;
    Object root = xref.fetch(rootRef.getRef());
    Object count = root.isDict() ? root.dictLookup("Count") : Object(objNull);
    if (!count.isInt() || count.getInt() <= 0)
        return std::nullopt;
    std::set<Ref> seen{rootRef.getRef()};
    const QByteArray pages = QByteArray::number(pagesUnder(root, xref, seen, 0));
    const QByteArray written = QByteArray::number(count.getInt());
    XRefEntry *entry = xref.getEntry(rootRef.getRef().num, false);
    // Only a count written in the file's own text can be read otherwise.
    if (pages == "0" || pages.size() > written.size() || !entry ||
        entry->type != xrefEntryUncompressed || !file.seek(entry->offset))
        return std::nullopt;
    const QByteArray object = file.read(64 << 10);
    const qsizetype end = object.indexOf("endobj");
    for (qsizetype at = object.indexOf("/Count"); at >= 0 && (end < 0 || at < end);
         at = object.indexOf("/Count", at + 1)) {
        qsizetype digits = at + 6;
        while (digits < object.size() && std::strchr(" \t\r\n\f", object[digits]))
            ++digits;
        const qsizetype after = digits + written.size();
        if (object.mid(digits, written.size()) == written &&
            (after >= object.size() || !std::isdigit(static_cast<unsigned char>(object[after]))))
            return std::make_pair(entry->offset + digits, pages.leftJustified(written.size(), ' '));
    }
    return std::nullopt;
}

} // namespace

struct PdfDocument::Data {
    QString path;
    QFile file; // read by the document for as long as it lives, through the reader
    PdfFileReader reader{file};
    std::unique_ptr<Poppler::Document> document;
};

PdfDocument::PdfDocument(std::unique_ptr<Data> data) : m_data(std::move(data)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString &utf8Path) {
    quietPoppler();
    auto data = std::make_unique<Data>();
    data->path = utf8Path;
    qint64 size = 0;
    // Only a regular file, opened without ever blocking, as for pictures.
    if (!openRegularFile(ToSystemPath(utf8Path), data->file, size) ||
        !data->reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw PlatformError(unableToOpenFileText(utf8Path));
    data->document = Poppler::Document::load(&data->reader);
    if (!data->document)
        throw PlatformError(damagedText(utf8Path));
    if (data->document->isLocked())
        throw PlatformError(lockedText(utf8Path));
    if (data->document->numPages() <= 0) {
        if (const auto correction = pageCountCorrection(utf8Path, data->file)) {
            data->document.reset();
            data->reader.overlay(correction->first, correction->second);
            data->reader.seek(0);
            data->document = Poppler::Document::load(&data->reader);
        }
        if (!data->document || data->document->numPages() <= 0)
            throw PlatformError(noPagesText(utf8Path));
    }
    data->document->setRenderBackend(Poppler::Document::SplashBackend);
    data->document->setRenderHint(Poppler::Document::Antialiasing);
    data->document->setRenderHint(Poppler::Document::TextAntialiasing);
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(data)));
}

void PdfDocument::setReadWatcher(std::function<void()> watcher) {
    readWatcher() = std::move(watcher);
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
