#include "platform/pictureloader.h"

#include "platform/fileerrors.h"
#include "platform/picturememory.h"
#include "platform/pictureturn.h"
#include "platform/textfiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <optional>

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
    // Either separator on Windows; on Linux a backslash is part of a name.
    const QString slashed = QDir::fromNativeSeparators(path);
    const QString name = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1);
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

QString decodeErrorText(const Decoder &decoder, const QImageReader &reader) {
    if (qstrcmp(decoder.format, "jpeg") == 0)
        return QStringLiteral("JPEG error");
    if (reader.error() == QImageReader::UnsupportedFormatError)
        return QStringLiteral("%1 pictures cannot be read: their decoder is not installed")
            .arg(QLatin1String(decoder.name));
    return QStringLiteral("%1 error: the file is damaged or holds no %1 picture")
        .arg(QLatin1String(decoder.name));
}

// A picture of this size and format for the decoder to fill: in memory suited to a large
// picture when large, or null for the decoder to allocate itself.
QImage preallocatedPicture(QSize size, QImage::Format format) {
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    const qint64 bytes = pictureBytes(size, format);
    if (bytes < (qint64(16) << 20))
        return QImage();
    // Memory is promised freely and taken only when touched: a picture that cannot fit would
    // end the program in the middle of decoding, rather than with this message.
    if (const qint64 available = availableMemory(); available >= 0 && bytes > available)
        throw PlatformError(notEnoughMemoryText(size));
    QImage picture = largePictureBuffer(size, format, bytes);
    if (picture.isNull())
        throw PlatformError(notEnoughMemoryText(size));
    return picture;
}

void readInto(QImageReader &reader, QImage &picture, const Decoder &decoder) {
    bool decoded;
    {
        std::optional<FaultInAhead> faultIn;
        if (!picture.isNull())
            faultIn.emplace(picture.constBits(), picture.sizeInBytes());
        decoded = reader.read(&picture) && !picture.isNull();
    }
    if (!decoded)
        throw PlatformError(decodeErrorText(decoder, reader));
}

// Upright as the orientation tag says; a picture that is turned needs a second buffer.
QImage upright(QImage picture, QImageIOHandler::Transformations orientation) {
    const QSize size = orientedSize(picture.size(), orientation);
    QImage turned = orientedPicture(std::move(picture), orientation);
    if (turned.isNull())
        throw PlatformError(notEnoughMemoryText(size));
    return turned;
}

// The content never picks another decoder; the orientation is applied by us, after decoding
// into the buffer made for the stored size. The reader stands at the wanted picture of the file.
void prepareReader(QImageReader &reader, const Decoder &decoder, int imageIndex) {
    // Qt keeps the limit in one variable for the whole process: set once, before any reader on
    // any thread reads it.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(kPictureMemoryLimit >> 20));
        return true;
    }();
    Q_UNUSED(limited);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    if (imageIndex != 0 && !reader.jumpToImage(imageIndex))
        throw PlatformError(QStringLiteral("%1 error: the file holds no page %2")
                                .arg(QLatin1String(decoder.name))
                                .arg(imageIndex + 1));
}

// The orientation tag of the picture, or none where what holds the picture decides (a PDF).
QImageIOHandler::Transformations orientationOf(const QImageReader &reader, bool tagged) {
    return tagged ? reader.transformation() : QImageIOHandler::TransformationNone;
}

QImage decodeWhole(QImageReader &reader, const Decoder &decoder, bool tagged = true) {
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    QImage picture;
    if (size.isValid() && !size.isEmpty()) {
        checkWholePictureFits(size, format);
        // A decoder given a picture of the right size and format decodes into it.
        picture = preallocatedPicture(size, format);
    }
    readInto(reader, picture, decoder);
    return upright(std::move(picture), orientationOf(reader, tagged));
}

// libjpeg's DCT scaling: 1/scale of the picture, read straight from the coefficients. The clip
// to whole multiples of the scale keeps Qt from smoothing the result to another size afterwards;
// it drops fewer than `scale` pixels at the right and bottom edges.
QImage decodeJpegReduced(QImageReader &reader, const Decoder &decoder, QSize size, int scale,
                         bool tagged) {
    const QRect clip(0, 0, size.width() / scale * scale, size.height() / scale * scale);
    const QSize reducedSize = clip.size() / scale;
    reader.setClipRect(clip);
    reader.setScaledSize(reducedSize);
    QImage picture = preallocatedPicture(reducedSize, reader.imageFormat());
    readInto(reader, picture, decoder);
    return upright(std::move(picture), orientationOf(reader, tagged));
}

// Only a regular file, opened without ever blocking: a FIFO cannot hold the window. Gives its
// size; throws the platform's text when it cannot be opened.
qint64 openPictureFile(const QString &utf8Path, QFile &file) {
    qint64 fileSize = 0;
    if (!openRegularFile(ToSystemPath(utf8Path), file, fileSize))
        throw PlatformError(unableToOpenFileText(utf8Path));
    return fileSize;
}

// Opens the file the way the platform's loader did; null when it is empty but named like a
// picture (an empty picture is shown). The file is left positioned at its start.
const Decoder *openPicture(const QString &utf8Path, QFile &file) {
    const qint64 fileSize = openPictureFile(utf8Path, file);

    const QString extension = extensionOf(utf8Path);
    if (!extension.isEmpty()) {
        const Decoder *decoder = decoderForExtension(extension);
        if (!decoder)
            throw PlatformError(QStringLiteral("Unknown picture extension"));
        // Qt's decoders fail on an empty file; the platform's gave an empty picture.
        return fileSize == 0 ? nullptr : decoder;
    }
    const Decoder *decoder = decoderForContent(&file);
    if (!decoder || !file.seek(0))
        throw PlatformError(QStringLiteral("Unknown picture format"));
    return decoder;
}

// The bytes [start, start + length) of a file as the decoder reads them: the whole picture file,
// or a picture stored within another file. Each read is told to the progress callback (when
// there is one), which may stop the decode: reads then fail, and the decoder gives up or fills in
// the rest.
class FileWindow : public QIODevice {
public:
    FileWindow(QFile &file, qint64 start, qint64 length, ReadProgress progress)
        : m_file(file), m_start(start), m_length(length), m_progress(std::move(progress)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_file.seek(m_start);
    }
    bool stopped() const { return m_stopped; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 position) override {
        return QIODevice::seek(position) && m_file.seek(m_start + position);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 at = m_file.pos() - m_start;
        if (m_stopped || (m_progress && !m_progress(at, m_length))) {
            m_stopped = true;
            return -1;
        }
        const qint64 left = m_length - at;
        return left <= 0 ? 0 : m_file.read(data, qMin(maxSize, left));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    const qint64 m_start, m_length;
    const ReadProgress m_progress;
    bool m_stopped = false;
};

} // namespace

void checkWholePictureFits(QSize size, QImage::Format format) {
    if (const qint64 bytes = pictureBytes(size, format); bytes > kPictureMemoryLimit)
        throw PlatformError(tooLargeText(size, bytes));
}

QImage loadPictureFile(const QString &utf8Path, int imageIndex) {
    QFile file;
    const Decoder *decoder = openPicture(utf8Path, file);
    if (!decoder)
        return QImage();
    QImageReader reader(&file, decoder->format);
    prepareReader(reader, *decoder, imageIndex);
    return decodeWhole(reader, *decoder);
}

int pictureCount(const QString &utf8Path) {
    QFile file;
    const Decoder *decoder = openPicture(utf8Path, file);
    // Only TIFF holds pages; GIF's several pictures are the frames of one animation.
    if (!decoder || qstrcmp(decoder->format, "tiff") != 0)
        return 1;
    QImageReader reader(&file, decoder->format);
    reader.setAutoDetectImageFormat(false);
    return qMax(1, reader.imageCount()); // a damaged file says so when its page is decoded
}

namespace {

PictureForView decodeForView(QIODevice &device, const Decoder &decoder,
                             const std::function<int(QSize)> &scaleFor, int imageIndex, bool tagged,
                             const std::function<QImage()> &decodeFull) {
    QImageReader reader(&device, decoder.format);
    prepareReader(reader, decoder, imageIndex);
    const QSize size = reader.size();
    if (qstrcmp(decoder.format, "jpeg") == 0 && size.isValid() && !size.isEmpty()) {
        const QSize fullSize = orientedSize(size, orientationOf(reader, tagged));
        if (const int scale = scaleFor(fullSize); scale > 1) {
            // Refused as the whole picture would be: zooming in must not fail on the limit.
            checkWholePictureFits(size, reader.imageFormat());
            return {decodeJpegReduced(reader, decoder, size, scale, tagged), fullSize, decodeFull};
        }
    }
    QImage whole = decodeWhole(reader, decoder, tagged);
    const QSize wholeSize = whole.size();
    return {std::move(whole), wholeSize, {}};
}

// Decodes [start, start + length) of the open file for the screen, stopped when progress says.
PictureForView decodeWindowForView(QFile &file, qint64 start, qint64 length, const Decoder &decoder,
                                   const std::function<int(QSize)> &scaleFor, int imageIndex,
                                   bool tagged, const ReadProgress &progress,
                                   const std::function<QImage()> &decodeFull) {
    FileWindow window(file, start, length, progress);
    std::optional<PictureForView> loaded;
    try {
        loaded = decodeForView(window, decoder, scaleFor, imageIndex, tagged, decodeFull);
    } catch (const PlatformError &) {
        if (!window.stopped())
            throw;
    }
    // A decoder that got past the failed reads has filled in the rest: not the picture.
    if (window.stopped())
        throw PlatformError(QStringLiteral("Decoding stopped"));
    return std::move(*loaded);
}

const Decoder &jpegDecoder() {
    return *decoderForExtension(QStringLiteral("jpg"));
}

} // namespace

PictureForView loadPictureForView(const QString &utf8Path,
                                  const std::function<int(QSize)> &scaleFor, int imageIndex,
                                  const ReadProgress &progress) {
    QFile file;
    const Decoder *decoder = openPicture(utf8Path, file);
    if (!decoder)
        return {};
    const auto decodeFull = [utf8Path, imageIndex] {
        return loadPictureFile(utf8Path, imageIndex);
    };
    return decodeWindowForView(file, 0, file.size(), *decoder, scaleFor, imageIndex, true, progress,
                               decodeFull);
}

QImage loadJpegWithin(const QString &utf8Path, qint64 start, qint64 length) {
    QFile file;
    openPictureFile(utf8Path, file);
    FileWindow window(file, start, length, {});
    QImageReader reader(&window, jpegDecoder().format);
    prepareReader(reader, jpegDecoder(), 0);
    return decodeWhole(reader, jpegDecoder(), false);
}

PictureForView loadJpegWithinForView(const QString &utf8Path, qint64 start, qint64 length,
                                     const std::function<int(QSize)> &scaleFor,
                                     const ReadProgress &progress) {
    QFile file;
    openPictureFile(utf8Path, file);
    const auto decodeFull = [utf8Path, start, length] {
        return loadJpegWithin(utf8Path, start, length);
    };
    return decodeWindowForView(file, start, length, jpegDecoder(), scaleFor, 0, false, progress,
                               decodeFull);
}

bool hasPictureExtension(const QString &path) {
    return decoderForExtension(extensionOf(path)) != nullptr;
}

} // namespace platform
