/*
 * Decides whether a dropped file opens as a picture, as a text or not at all. The tests run from
 * the surest sign to the weakest: a name the decoders know, then the content type, and last the
 * bytes themselves for a file of unknown type.
 */
#include "app/drop/droppedfile.h"

#include "platform/pdfdocument.h"
#include "platform/pictureloader.h"

#include <QFile>
#include <QMimeDatabase>

namespace {

constexpr qint64 kTextProbeBytes = 64 * 1024;

bool hasNulByteNearStart(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the text open reports what is wrong with it
    // Reads at most the first 64 KiB, so a huge file costs little. An empty file has no NUL and so
    // counts as text.
    return file.read(kTextProbeBytes).contains('\0');
}

bool isPictureType(const QMimeType &type) {
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    for (const QString &parent : type.allAncestors())
        if (parent.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

// The decoders are asked by extension, so each suffix of the type is tried on a made-up name. One
// known suffix is enough; a type without suffixes counts as unreadable.
bool decodersRead(const QMimeType &type) {
    for (const QString &suffix : type.suffixes())
        if (platform::hasPictureExtension(QStringLiteral("x.") + suffix))
            return true;
    return false;
}

} // namespace

DroppedFile classifyDroppedFile(const QString &path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault);
    DroppedFile file;
    file.typeName = type.name();
    if (platform::hasPictureExtension(path) || platform::hasPdfExtension(path) ||
        type.inherits(QStringLiteral("application/pdf"))) {
        // Named as a picture, or a PDF: its decoder checks the content, and a broken one gets
        // its error.
        file.kind = DroppedFileKind::Picture;
    } else if (isPictureType(type)) {
        file.kind =
            decodersRead(type) ? DroppedFileKind::Picture : DroppedFileKind::UnreadablePicture;
    } else if (type.inherits(QStringLiteral("text/plain"))) {
        // Tested after the picture types, because some of those are text as well: SVG inherits
        // from plain text through XML.
        file.kind = DroppedFileKind::Text;
    } else if ((type.isDefault() || type.name() == QLatin1String("application/x-zerosize")) &&
               !hasNulByteNearStart(path)) {
        file.kind = DroppedFileKind::Text; // unknown, but text by its bytes
    }
    return file;
}

QString droppedFileRefusal(const QString &path, const DroppedFile &file) {
    if (file.kind == DroppedFileKind::UnreadablePicture)
        return QStringLiteral("Файл \"%1\" не открыт: это изображение в формате, который "
                              "программа не читает (%2).")
            .arg(path, file.typeName);
    // Both values go into one arg call, so a "%2" within a file name is not replaced.
    return QStringLiteral("Файл \"%1\" не открыт: это не изображение и не текст (%2).")
        .arg(path, file.typeName);
}
