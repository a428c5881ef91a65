#include "app/recovery/recoverywriter.h"

#include "platform/memoedit.h"

#include <QHash>

TextFingerprint fingerprintOf(const QString &text) {
    return {text.size(), qHash(text, 0)};
}

RecoveryWriter::RecoveryWriter(const RecoveryStore &store)
    : m_store(store), m_thread([this] { run(); }) {}

RecoveryWriter::~RecoveryWriter() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void RecoveryWriter::submit(RecoveryJob job) {
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(job);
    }
    m_wake.notify_all();
}

void RecoveryWriter::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy && !m_pending; });
}

quint64 RecoveryWriter::lastDone() const {
    const std::lock_guard lock(m_mutex);
    return m_lastDone;
}

void RecoveryWriter::assumeDone(quint64 changeCount) {
    const std::lock_guard lock(m_mutex);
    m_lastDone = changeCount;
}

void RecoveryWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        RecoveryJob job = std::move(*m_pending);
        m_pending.reset();
        m_busy = true;
        lock.unlock();
        const quint64 changeCount = job.changeCount;
        bool done = false;
        try {
            perform(job);
            done = true;
        } catch (...) {
            // A full disk or an unwritable folder: skipped; the next change tries again.
        }
        job = RecoveryJob(); // the large text goes before the lock is taken again
        lock.lock();
        if (done)
            m_lastDone = std::max(m_lastDone, changeCount);
        m_busy = false;
        if (!m_pending)
            m_idle.notify_all();
    }
}

void RecoveryWriter::perform(RecoveryJob &job) const {
    if (!job.remove) {
        const QString text = platform::MemoEdit::toWholeText(std::move(job.rawText));
        if (fingerprintOf(text) != job.lastSettled) {
            m_store.write(text, job.boundFileName, QDateTime::currentDateTimeUtc());
            return;
        }
    }
    m_store.remove();
}
