#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QTimer>

// The user's settings beyond the resume file (window size, picture adjustments, page views,
// modes): one JSON file in the configuration folder, one section per concern. Written with the
// crash-safe save a moment after the last change (never on the path of a keystroke or a page
// turn) and at once when asked (at close). Reading or writing never raises: a missing or damaged
// file reads as no settings, and a write that fails is tried again at the next change.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kWriteDelayMs = 1000;

    // An empty folder keeps the settings for this run only (the tests, by default).
    explicit SettingsStore(const QString &folder, QObject *parent = nullptr);
    ~SettingsStore() override; // writes what is still pending

    // A section as last set (or read at start); undefined when there is none.
    QJsonValue section(const QString &name) const { return m_sections.value(name); }
    // Replaces a section; written after kWriteDelayMs, unless it did not change.
    void setSection(const QString &name, const QJsonValue &value);
    // Writes pending changes now; true when nothing is left unwritten.
    bool writeNow();

    QString filePath() const { return m_path; } // empty when kept for the run only

private:
    QString m_path;
    QJsonObject m_sections;
    bool m_pending = false;
    QTimer m_writeDelay;
};
