#include "platform/pictureloader.h"

#include "platform/fileerrors.h"
#include "platform/textfiles.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

struct Decoder {
    const char *extension; // as it ends a file name, lower case
    const char *format;    // Qt's key for the decoder
    const char *name;      // how its error texts name it
};

// The platform's list, in the order a name without extension tries them. The Mac icon decoder
// is left out on purpose: Qt 6.4's crashes on crafted files.
constexpr Decoder kDecoders[] = {
    {"bmp", "bmp", "BMP"},   {"xpm", "xpm", "XPM"},    {"png", "png", "PNG"},
    {"pbm", "pbm", "PBM"},   {"pgm", "pgm", "PGM"},    {"ppm", "ppm", "PPM"},
    {"ico", "ico", "ICO"},   {"cur", "cur", "CUR"},    {"jpeg", "jpeg", "JPEG"},
    {"jpg", "jpeg", "JPEG"}, {"jpe", "jpeg", "JPEG"},  {"jfif", "jpeg", "JPEG"},
    {"tif", "tiff", "TIFF"}, {"tiff", "tiff", "TIFF"}, {"gif", "gif", "GIF"},
};

const Decoder *decoderForExtension(const QString &extension) {
    const QByteArray lower = extension.toLower().toUtf8();
    for (const Decoder &decoder : kDecoders) {
        if (lower == decoder.extension)
            return &decoder;
    }
    return nullptr;
}

// The extension of the file name (not of a folder), without its dot; empty when there is none.
QString extensionOf(const QString &path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

const Decoder *decoderForContent(QIODevice *device) {
    for (const Decoder &decoder : kDecoders) {
        if (!device->seek(0))
            return nullptr;
        QImageReader probe(device, decoder.format);
        probe.setAutoDetectImageFormat(false);
        if (probe.canRead())
            return &decoder;
    }
    return nullptr;
}

qint64 pictureBytes(QSize size, QImage::Format format) {
    const int depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    return bytesPerLine * size.height();
}

QString tooLargeText(QSize size, qint64 bytes) {
    return QStringLiteral("Picture too large: %1 × %2 pixels would take %3 MB of memory, "
                          "more than the %4 MB a picture may take")
        .arg(size.width())
        .arg(size.height())
        .arg(bytes >> 20)
        .arg(kPictureMemoryLimit >> 20);
}

QString notEnoughMemoryText(QSize size) {
    return QStringLiteral("Not enough memory for a picture of %1 × %2 pixels")
        .arg(size.width())
        .arg(size.height());
}

struct Mapping {
    void *address;
    size_t length;
};

void unmapPicture(void *info) {
    const auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

// Memory the system can give without swapping, or -1 where it does not say.
qint64 availableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// An empty picture whose pixels live in transparent huge pages. Decoding a large page into a
// fresh buffer of ordinary pages costs more in page faults than the decoding itself.
QImage hugePagePicture(QSize size, QImage::Format format, qint64 bytes) {
    // Memory is promised freely and taken only when touched: a picture that cannot fit would
    // end the program in the middle of decoding, rather than with this message.
    if (const qint64 available = availableMemory(); available >= 0 && bytes > available)
        throw PlatformError(notEnoughMemoryText(size));
    constexpr size_t hugePage = size_t(2) << 20;
    const size_t length = (size_t(bytes) + hugePage - 1) / hugePage * hugePage;
    // Map one huge page more and trim, so that the buffer starts on a huge-page boundary.
    void *mapped = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw PlatformError(notEnoughMemoryText(size));
    auto *start = static_cast<char *>(mapped);
    auto *aligned = reinterpret_cast<char *>((reinterpret_cast<quintptr>(start) + hugePage - 1) &
                                             ~quintptr(hugePage - 1));
    if (aligned > start)
        ::munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + length + hugePage - (aligned + length)); tail > 0)
        ::munmap(aligned + length, tail);
    ::madvise(aligned, length, MADV_HUGEPAGE);

    const qsizetype bytesPerLine = qsizetype(bytes / size.height());
    QImage picture(reinterpret_cast<uchar *>(aligned), size.width(), size.height(), bytesPerLine,
                   format, unmapPicture, new Mapping{aligned, length});
    if (picture.isNull()) {
        ::munmap(aligned, length);
        throw PlatformError(notEnoughMemoryText(size));
    }
    return picture;
}

// Faults the pages of a fresh picture in on another thread while the decoder fills it from the
// top. On a virtual machine the first touch of freshly mapped memory can cost as much as the
// decoding itself; this way the two overlap.
class FaultInAhead {
public:
    FaultInAhead(const uchar *start, qint64 length)
        : m_thread([this, start, length] { run(start, length); }) {}
    ~FaultInAhead() {
        m_stop = true;
        m_thread.join();
    }
    FaultInAhead(const FaultInAhead &) = delete;
    FaultInAhead &operator=(const FaultInAhead &) = delete;

private:
    void run(const uchar *start, qint64 length) {
        constexpr qint64 chunk = qint64(32) << 20;
        // Populating changes no byte, so it may run beside the decoder's writes.
        for (qint64 offset = 0; offset < length && !m_stop; offset += chunk) {
            if (::madvise(const_cast<uchar *>(start) + offset, size_t(qMin(chunk, length - offset)),
                          MADV_POPULATE_WRITE) != 0)
                return; // an older kernel: the decoder faults the pages in itself
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: it starts once the flag exists
};

QString decodeErrorText(const Decoder &decoder, const QImageReader &reader) {
    if (qstrcmp(decoder.format, "jpeg") == 0)
        return QStringLiteral("JPEG error");
    if (reader.error() == QImageReader::UnsupportedFormatError)
        return QStringLiteral("%1 pictures cannot be read: their decoder is not installed")
            .arg(QLatin1String(decoder.name));
    return QStringLiteral("%1 error: the file is damaged or holds no %1 picture")
        .arg(QLatin1String(decoder.name));
}

QImage decode(QIODevice *device, const Decoder &decoder) {
    QImageReader::setAllocationLimit(int(kPictureMemoryLimit >> 20));
    QImageReader reader(device, decoder.format);
    // The content never picks another decoder, and the orientation tag is ignored.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);

    QImage picture;
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        const QImage::Format format = reader.imageFormat();
        const qint64 bytes = pictureBytes(size, format);
        if (bytes > kPictureMemoryLimit)
            throw PlatformError(tooLargeText(size, bytes));
        // A decoder given a picture of the right size and format decodes into it.
        if (format != QImage::Format_Invalid && bytes >= (qint64(16) << 20))
            picture = hugePagePicture(size, format, bytes);
    }
    bool decoded;
    {
        std::optional<FaultInAhead> faultIn;
        if (!picture.isNull())
            faultIn.emplace(picture.constBits(), picture.sizeInBytes());
        decoded = reader.read(&picture) && !picture.isNull();
    }
    if (!decoded)
        throw PlatformError(decodeErrorText(decoder, reader));
    return picture;
}

} // namespace

QImage loadPictureFile(const QString &utf8Path) {
    const QByteArray systemPath = ToSystemPath(utf8Path);
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        throw PlatformError(unableToOpenFileText(utf8Path));
    // Non-blocking, so that a FIFO cannot hold the window; fstat then refuses all but files.
    const int fd = ::open(systemPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw PlatformError(unableToOpenFileText(utf8Path));
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PlatformError(unableToOpenFileText(utf8Path));
    }

    const QString extension = extensionOf(utf8Path);
    const Decoder *decoder = nullptr;
    if (!extension.isEmpty()) {
        decoder = decoderForExtension(extension);
        if (!decoder)
            throw PlatformError(QStringLiteral("Unknown picture extension"));
        // Qt's decoders fail on an empty file; the platform's gave an empty picture.
        if (info.st_size == 0)
            return QImage();
    } else {
        decoder = decoderForContent(&file);
        if (!decoder || !file.seek(0))
            throw PlatformError(QStringLiteral("Unknown picture format"));
    }
    return decode(&file, *decoder);
}

bool hasPictureExtension(const QString &path) {
    return decoderForExtension(extensionOf(path)) != nullptr;
}

} // namespace platform
