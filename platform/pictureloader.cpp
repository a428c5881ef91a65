#include "platform/pictureloader.h"

#include "platform/fileerrors.h"
#include "platform/picturememory.h"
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
        if (format != QImage::Format_Invalid && bytes >= (qint64(16) << 20)) {
            // Memory is promised freely and taken only when touched: a picture that cannot fit
            // would end the program in the middle of decoding, rather than with this message.
            if (const qint64 available = availableMemory(); available >= 0 && bytes > available)
                throw PlatformError(notEnoughMemoryText(size));
            picture = largePictureBuffer(size, format, bytes);
            if (picture.isNull())
                throw PlatformError(notEnoughMemoryText(size));
        }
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
    QFile file;
    qint64 fileSize = 0;
    if (!openRegularFile(ToSystemPath(utf8Path), file, fileSize))
        throw PlatformError(unableToOpenFileText(utf8Path));

    const QString extension = extensionOf(utf8Path);
    const Decoder *decoder = nullptr;
    if (!extension.isEmpty()) {
        decoder = decoderForExtension(extension);
        if (!decoder)
            throw PlatformError(QStringLiteral("Unknown picture extension"));
        // Qt's decoders fail on an empty file; the platform's gave an empty picture.
        if (fileSize == 0)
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
