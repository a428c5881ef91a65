#pragma once

#include "app/recovery/recoverystore.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// What identifies a text cheaply enough to compare 20 MB without keeping a second copy of it.
struct TextFingerprint {
    qsizetype length = -1;
    size_t hash = 0;
    bool operator==(const TextFingerprint &) const = default;
};
// Of the pane's text as a save takes it (line and paragraph separators read as line breaks),
// whether given as the document holds it or already converted.
TextFingerprint fingerprintOf(QStringView text);

// One piece of work for the writer: the pane's text to keep, or the copy to remove.
struct RecoveryJob {
    RecoveryStore store{QString()}; // the window's slot
    bool remove = false;
    QString rawText;             // the pane's text as the document holds it (U+2029 separators)
    QString boundFileName;       // the text file the pane is bound to
    TextFingerprint lastSettled; // the text last loaded or saved: equal to it, nothing is kept
    quint64 changeCount = 0;     // which state of the pane this is
};

// Encodes and writes recovery copies on a thread of its own, so typing never waits for the
// disk. One write at a time; a job submitted while one runs waits, and a newer one replaces
// it. Failures are dropped: the next change of the pane tries again.
class RecoveryWriter {
public:
    RecoveryWriter();
    ~RecoveryWriter(); // waits for the running job; a waiting one is dropped
    RecoveryWriter(const RecoveryWriter &) = delete;
    RecoveryWriter &operator=(const RecoveryWriter &) = delete;

    void submit(RecoveryJob job);
    void waitUntilIdle();
    // The same with a deadline; false when the writer is still busy at its end.
    bool waitUntilIdleFor(std::chrono::milliseconds limit);
    // The changeCount of the last job that succeeded (0 before any).
    quint64 lastDone() const;
    // The copy on disk is known to hold this state already (it was just read from there).
    void assumeDone(quint64 changeCount);
    // Why the last job failed (the platform's text), or empty when it succeeded.
    QString lastFailure() const;

private:
    void run();
    void perform(RecoveryJob &job) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<RecoveryJob> m_pending;
    bool m_busy = false;
    bool m_stopping = false;
    quint64 m_lastDone = 0;
    QString m_lastFailure;
    std::thread m_thread; // last: starts once everything above exists
};
