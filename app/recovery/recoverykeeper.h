#pragma once

#include "app/recovery/panesnapshot.h"
#include "app/recovery/recoverystore.h"
#include "app/recovery/recoverywriter.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QTextDocument;

// Keeps a recovery copy of the pane's text while it differs from what was last loaded or saved:
// about two seconds after the last change, and at once when asked (at close). The copy is read
// in slices on the UI thread and written on the writer's thread; nothing here ever raises.
class RecoveryKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 2000;

    // An empty folder turns the recovery off.
    RecoveryKeeper(const QString &folder, QTextDocument *pane,
                   std::function<QString()> boundFileName, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    bool isEnabled() const { return m_writer != nullptr; }
    const RecoveryStore &store() const { return m_store; }
    QTimer *delay() { return &m_delay; } // restarted by every change of the pane
    const PaneSnapshot &snapshot() const { return m_snapshot; }

    // The pane now holds what was just loaded or saved: nothing is unsaved, the copy goes.
    void settled(const QString &wholeText);
    // The same at start, where the copy of the last run stays until the user has chosen.
    void startedWith(const QString &wholeText);
    // The pane was just filled from the copy: unsaved, and the copy on disk is already it.
    void restoredFromCopy();
    // Writes the copy now, if the pane is unsaved and the copy does not hold it yet; returns
    // when it is on disk (or failed).
    void keepNow();
    void waitUntilIdle(); // the writes asked for so far are done

private:
    void paneChanged();
    void takeCopy();
    void snapshotTaken(QString rawText);

    RecoveryStore m_store;
    QTextDocument *m_pane;
    std::function<QString()> m_boundFileName;
    QTimer m_delay;
    PaneSnapshot m_snapshot;
    TextFingerprint m_settled;
    quint64 m_changeCount = 0;
    std::unique_ptr<RecoveryWriter> m_writer;
};
