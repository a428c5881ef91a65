#include "app/pages/pagememory.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString kFiles = QStringLiteral("files");
const QString kFile = QStringLiteral("file");
const QString kPage = QStringLiteral("page");
} // namespace

QJsonValue rememberPage(const QJsonValue &section, const QString &canonicalFile, int index) {
    QJsonArray files{QJsonObject{{kFile, canonicalFile}, {kPage, index}}};
    for (const QJsonValue &entry : section.toObject().value(kFiles).toArray()) {
        if (files.size() >= kRememberedFiles)
            break;
        if (entry.isObject() && entry.toObject().value(kFile).toString() != canonicalFile)
            files.append(entry);
    }
    return QJsonObject{{kFiles, files}};
}

SectionMerge pageMemoryMerge() {
    return SectionMerge::records(kFiles, {kFile}, true);
}

int rememberedPage(const QJsonValue &section, const QString &canonicalFile) {
    for (const QJsonValue &entry : section.toObject().value(kFiles).toArray()) {
        const QJsonObject record = entry.toObject();
        if (record.value(kFile).toString() == canonicalFile)
            return qMax(0, record.value(kPage).toInt());
    }
    return 0;
}
