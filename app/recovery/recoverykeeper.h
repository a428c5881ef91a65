#pragma once

#include "app/recovery/panesnapshot.h"
#include "app/recovery/recoveryclaim.h"
#include "app/recovery/recoverystore.h"
#include "app/recovery/recoverywriter.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

// Keeps a recovery copy of the pane's text while it differs from what was last loaded or saved:
// about two seconds after the last change, at most about ten seconds after the first change not
// yet in a copy (steady typing never pauses for two seconds), and at once when asked (at close,
// before the program is killed from the error box). The copy lies in a slot of the recovery
// folder that this window holds; copies left over by windows that are gone wait to be offered.
// The copy is read in slices on the UI thread and written on the writer's thread; nothing here
// ever raises.
class RecoveryKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 2000;
    static constexpr int kLongestWaitMs = 10000;

    // An empty folder turns the recovery off.
    RecoveryKeeper(const QString &folder, QTextDocument *pane,
                   std::function<QString()> boundFileName, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    bool isEnabled() const { return m_writer != nullptr; }
    const RecoveryStore &store() const { return m_store; } // this window's slot
    QTimer *delay() { return &m_delay; }                   // restarted by every change of the pane
    QTimer *longestWait() { return &m_longestWait; }       // started by the first change not kept
    const PaneSnapshot &snapshot() const { return m_snapshot; }

    // The copies of windows that are gone, newest first; each stays claimed (offered by no
    // other start) until its claim is dropped.
    std::vector<RecoveryClaim> takeLeftOverCopies() { return std::move(m_leftOvers); }

    // The pane now holds what was just loaded or saved: nothing is unsaved, the copy goes.
    void settled(const QString &wholeText);
    // The same at start, where the copies of the last run stay until the user has chosen.
    void startedWith(const QString &wholeText);
    // The pane was just filled from a left-over copy: its slot becomes this window's, the text
    // is unsaved, and the copy on disk is already it.
    void restoredFromCopy(RecoveryClaim copy);
    // Writes the copy now, if the pane is unsaved and the copy does not hold it yet; returns
    // when it is on disk (or failed, or the limit passed).
    void keepNow(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    // Moves unsaved text out of the pane's way into a set-aside copy of its own (as a discarded
    // copy is), before something replaces it. True when nothing was unsaved or it is set aside.
    bool setAside();
    // After keepNow: whether the window may go without a word. So it may when nothing is
    // unsaved, when the copy on disk holds the pane's text, or when the person already chose to
    // let this very text go (the session's question comes before its close).
    bool mayGoSilently() const;
    // Why the copy could not be written (the platform's text).
    QString copyFailure() const;
    // The person chose to go without a copy of the text as it is now.
    void goWithoutCopy();
    void waitUntilIdle(); // the writes asked for so far are done

private:
    void paneChanged();
    void takeCopy();
    void snapshotTaken(QString rawText);
    RecoveryJob removal() const;
    bool waitForWriter(std::chrono::milliseconds limit); // false when still busy at the limit

    RecoveryStore m_store;
    RecoveryClaim m_claim;
    std::vector<RecoveryClaim> m_leftOvers;
    QTextDocument *m_pane;
    std::function<QString()> m_boundFileName;
    QTimer m_delay;
    QTimer m_longestWait;
    PaneSnapshot m_snapshot;
    TextFingerprint m_settled;
    quint64 m_changeCount = 0;
    std::optional<quint64> m_letGo; // the state the person chose to go without a copy of
    QString m_failure;              // why keepNow itself failed
    std::unique_ptr<RecoveryWriter> m_writer;
};
