/*
 * Holds the sections in memory as one JSON object, read once at construction. A changed section
 * marks the object pending and starts the single-shot timer, whose timeout runs writeNow; the
 * destructor calls it too, so a change still waiting gets its write at close. An empty m_path
 * turns off both reading and writing.
 */
#include "app/settings/settingsstore.h"

#include "platform/fileerrors.h"
#include "platform/textfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Far more than any real settings file: a file this large is not ours.
constexpr qint64 kLargestSettingsFile = qint64(16) << 20;

QJsonObject readSections(const QString &path) {
    try {
        const QByteArray systemPath = platform::ToSystemPath(path);
        if (!platform::regularFileExists(systemPath))
            return {};
        const QByteArray bytes = platform::readRegularFile(
            systemPath, kLargestSettingsFile, platform::FileErrorTexts::Stream, path, QString());
        return QJsonDocument::fromJson(bytes).object(); // damaged: empty, rewritten later
    } catch (...) {
        return {};
    }
}

} // namespace

SettingsStore::SettingsStore(const QString &folder, QObject *parent) : QObject(parent) {
    m_writeDelay.setSingleShot(true);
    m_writeDelay.setInterval(kWriteDelayMs);
    connect(&m_writeDelay, &QTimer::timeout, this, &SettingsStore::writeNow);
    if (folder.isEmpty())
        return;
    m_path = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("settings.json")));
    m_sections = readSections(m_path);
}

SettingsStore::~SettingsStore() {
    writeNow();
}

void SettingsStore::setSection(const QString &name, const QJsonValue &value) {
    // An absent section reads as undefined, not null, so storing null under a new name still
    // counts as a change.
    if (m_sections.value(name) == value)
        return;
    m_sections.insert(name, value);
    m_pending = true;
    // Starting again restarts the wait: changes at 0 and 600 ms give one write at 1600 ms.
    if (!m_path.isEmpty())
        m_writeDelay.start();
}

bool SettingsStore::writeNow() {
    m_writeDelay.stop();
    // Without a path this reports true although m_pending stays set.
    if (!m_pending || m_path.isEmpty())
        return true;
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        platform::saveWholeFile(platform::ToSystemPath(m_path),
                                QJsonDocument(m_sections).toJson(QJsonDocument::Indented),
                                platform::FileErrorTexts::Stream, m_path);
        // Reached only when the save did not throw; otherwise the result is false.
        m_pending = false;
    } catch (...) {
        // A full disk or a folder that cannot be written: kept pending for the next change.
    }
    return !m_pending;
}
