#pragma once

#include "app/settings/settingsmerge.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

// The user's settings beyond the resume file (window size, picture adjustments, page views,
// modes): one JSON file in the configuration folder, one section per concern. Written with the
// crash-safe save a moment after the last change (never on the path of a keystroke or a page
// turn) and at once when asked (at close). Several windows share the file: a write takes the file
// as it is now and puts in only this window's changes (settingsmerge.h), under a lock between
// them. Reading or writing never raises: a missing file reads as no settings, a damaged one is
// kept aside as settings.json.damaged (said once, by damagedFileKept), and a write that fails is
// tried again at the next change.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kWriteDelayMs = 1000;
    // Another window holds the file only for a read and a write (a slow disk's flush can take a
    // few hundred ms): a write a moment after a change waits this long, then tries again later;
    // the write at close waits longer, then writes anyway.
    static constexpr int kLockWaitMs = 250;
    static constexpr int kCloseLockWaitMs = 2000;

    // An empty folder keeps the settings for this run only (the tests, by default).
    explicit SettingsStore(const QString &folder, QObject *parent = nullptr);
    ~SettingsStore() override; // writes what is still pending

    // A section as last set (or read at start); undefined when there is none.
    QJsonValue section(const QString &name) const { return m_sections.value(name); }
    // Replaces a section; written after kWriteDelayMs, unless it did not change. `merge` says
    // which parts of it another window may change apart from this one.
    void setSection(const QString &name, const QJsonValue &value,
                    const SectionMerge &merge = SectionMerge());
    // Writes pending changes now; true when nothing is left unwritten.
    bool writeNow();

    QString filePath() const { return m_path; } // empty when kept for the run only

signals:
    // The box's text, once a run: a damaged file was found and kept aside.
    void damagedFileKept(const QString &text);

private:
    enum class Wait { Retry, WriteAnyway }; // what a write does when the lock stays held
    bool write(Wait wait);
    // The file as it is on disk; a damaged one is moved aside and reads as empty.
    QJsonObject readFile();

    QString m_path;
    QJsonObject m_sections; // as this window set them or read them at start
    QMap<QString, SectionMerge> m_merges;
    QMap<QString, SectionChanges> m_changes; // not yet written
    bool m_damageTold = false;
    QTimer m_writeDelay;
};
