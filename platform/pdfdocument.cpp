// What every build knows of PDFs, whether or not it can render them.
#include "platform/pdfdocument.h"

#include <QDir>

namespace platform {

bool hasPdfExtension(const QString &path) {
    const QString slashed = QDir::fromNativeSeparators(path);
    const QString name = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1);
    return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

bool looksLikePdf(const QByteArray &start) {
    // Readers accept the header anywhere in the first kilobyte; so do we.
    return start.left(1024).contains("%PDF-");
}

QString pdfNotInThisBuildText() {
    return QStringLiteral("Эта сборка открывает PDF как изображения только в Linux");
}

} // namespace platform
