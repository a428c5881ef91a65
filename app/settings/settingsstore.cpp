#include "app/settings/settingsstore.h"

#include "platform/filelock.h"
#include "platform/textfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <atomic>
#include <stdexcept>

namespace {

// Far more than any real settings file: a file this large is not ours.
constexpr qint64 kLargestSettingsFile = qint64(16) << 20;

// The time of a change: strictly later than the one before in this process, so that two
// stores' changes made within one millisecond still have an order.
qint64 changeTime() {
    static std::atomic<qint64> last{0};
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 before = last.load();
    while (!last.compare_exchange_weak(before, qMax(now, before + 1))) {
    }
    return qMax(now, before + 1);
}

enum class FileState { Missing, Read, Damaged, Unreadable };

FileState readSettings(const QString &path, QJsonObject &sections) {
    try {
        const QByteArray systemPath = platform::ToSystemPath(path);
        if (!platform::regularFileExists(systemPath))
            return FileState::Missing;
        if (QFileInfo(path).size() > kLargestSettingsFile)
            return FileState::Damaged;
        const QByteArray bytes = platform::readRegularFile(
            systemPath, kLargestSettingsFile, platform::FileErrorTexts::Stream, path, QString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return FileState::Damaged;
        sections = document.object();
        return FileState::Read;
    } catch (...) {
        return FileState::Unreadable;
    }
}

} // namespace

SettingsStore::SettingsStore(const QString &folder, QObject *parent) : QObject(parent) {
    m_writeDelay.setSingleShot(true);
    m_writeDelay.setInterval(kWriteDelayMs);
    connect(&m_writeDelay, &QTimer::timeout, this, [this] { write(Wait::Retry); });
    if (folder.isEmpty())
        return;
    m_path = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("settings.json")));
    try {
        platform::ExclusiveFileLock lock;
        // Without the lock the file is only read: a damaged one is set aside at the first write.
        if (lock.lock(m_path + QStringLiteral(".lock"), kLockWaitMs))
            m_sections = readFile();
        else
            readSettings(m_path, m_sections);
    } catch (...) {
        // Unreadable: no settings this run, and none written over it unseen.
    }
    m_sections.remove(kChangeTimesKey);
}

SettingsStore::~SettingsStore() {
    writeNow();
}

void SettingsStore::setSection(const QString &name, const QJsonValue &value,
                               const SectionMerge &merge) {
    if (m_sections.value(name) == value)
        return;
    m_merges.insert(name, merge);
    noteChanges(m_changes[name], merge, m_sections.value(name), value, changeTime());
    m_sections.insert(name, value);
    if (!m_path.isEmpty())
        m_writeDelay.start();
}

bool SettingsStore::writeNow() {
    return write(Wait::WriteAnyway);
}

bool SettingsStore::write(Wait wait) {
    m_writeDelay.stop();
    if (m_changes.isEmpty() || m_path.isEmpty())
        return true;
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        platform::ExclusiveFileLock lock;
        const int waitMs = wait == Wait::Retry ? kLockWaitMs : kCloseLockWaitMs;
        if (!lock.lock(m_path + QStringLiteral(".lock"), waitMs) && wait == Wait::Retry) {
            m_writeDelay.start();
            return false;
        }
        // At close a stuck holder is not waited for longer: the file is replaced whole either
        // way, at worst without that window's latest changes.
        const QJsonObject merged = mergedSettings(readFile(), m_merges, m_changes);
        platform::saveWholeFile(platform::ToSystemPath(m_path),
                                QJsonDocument(merged).toJson(QJsonDocument::Indented),
                                platform::FileErrorTexts::Stream, m_path);
        m_changes.clear();
    } catch (...) {
        // A full disk, a folder that cannot be written, a file that cannot be read: kept
        // pending for the next change.
    }
    return m_changes.isEmpty();
}

QJsonObject SettingsStore::readFile() {
    QJsonObject sections;
    const FileState state = readSettings(m_path, sections);
    if (state == FileState::Unreadable)
        throw std::runtime_error("unreadable"); // not written over unseen
    if (state != FileState::Damaged)
        return sections;
    const QString kept = m_path + QStringLiteral(".damaged");
    QFile::remove(kept);
    if (!QFile::rename(m_path, kept))
        throw std::runtime_error("not kept aside"); // nor written over, then
    if (m_damageTold)
        return {};
    m_damageTold = true;
    const QString text = QStringLiteral("Файл настроек «%1» повреждён и не прочитан: настройки "
                                        "начаты заново. Повреждённый файл сохранён как «%2».")
                             .arg(m_path, kept);
    // Queued: at start nobody is connected yet, and the box comes once the window is up.
    QMetaObject::invokeMethod(
        this, [this, text] { emit damagedFileKept(text); }, Qt::QueuedConnection);
    return {};
}
