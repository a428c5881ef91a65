/*
 * Reads and rewrites a list of files with their last pages inside a JSON section. rememberPage()
 * builds a new list and leaves the given one alone; rememberedPage() searches it from the front. A
 * section of the wrong shape reads as an empty list.
 */
#include "app/pages/pagememory.h"
#include "platform/pathform.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString kFiles = QStringLiteral("files");
const QString kFile = QStringLiteral("file");
const QString kPage = QStringLiteral("page");

// Older versions kept Qt's form (C:/…): a file recorded then is still the same file.
QString recordedFile(const QJsonObject &record) {
    return platform::systemPathForm(record.value(kFile).toString());
}
} // namespace

QJsonValue rememberPage(const QJsonValue &section, const QString &canonicalFile, int index) {
    QJsonArray files{QJsonObject{{kFile, canonicalFile}, {kPage, index}}};
    for (const QJsonValue &entry : section.toObject().value(kFiles).toArray()) {
        if (files.size() >= kRememberedFiles)
            break;
        QJsonObject record = entry.toObject();
        // Drops the file's former entry, now replaced by the one at the front, and anything that
        // is not an object.
        if (!entry.isObject() || recordedFile(record) == canonicalFile)
            continue;
        record.insert(kFile, recordedFile(record));
        files.append(record);
    }
    return QJsonObject{{kFiles, files}};
}

SectionMerge pageMemoryMerge() {
    return SectionMerge::records(kFiles, {kFile}, true);
}

int rememberedPage(const QJsonValue &section, const QString &canonicalFile) {
    for (const QJsonValue &entry : section.toObject().value(kFiles).toArray()) {
        const QJsonObject record = entry.toObject();
        // toInt() gives 0 for a value that is not a whole number, and a negative page becomes 0 as
        // well.
        if (recordedFile(record) == canonicalFile)
            return qMax(0, record.value(kPage).toInt());
    }
    return 0;
}
