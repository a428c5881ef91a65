#include "app/recovery/recoverywriter.h"

#include "app/textpane/textcodec.h"
#include "platform/fileerrors.h"
#include "platform/memoedit.h"
#include "platform/threadpriority.h"

#include <QHash>

#include <array>

namespace {

// Hands the text on in pieces of a fixed size with its separators as line breaks, never
// splitting a surrogate pair: the raw text stays untouched (it is the snapshot's buffer), and
// only a small piece is ever copied.
template <typename Piece> void forEachPiece(QStringView text, Piece piece) {
    constexpr qsizetype kPiece = 64 * 1024;
    std::array<QChar, kPiece> converted;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = std::min(kPiece, text.size() - at);
        if (at + size < text.size() && text[at + size - 1].isHighSurrogate())
            --size;
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text[at + i];
            converted[i] =
                c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(u'\n') : c;
        }
        piece(QStringView(converted.data(), size));
        at += size;
    }
}

} // namespace

TextFingerprint fingerprintOf(QStringView text) {
    size_t hash = 0;
    forEachPiece(text, [&](QStringView piece) { hash = qHash(piece, hash); });
    return {text.size(), hash};
}

RecoveryWriter::RecoveryWriter() : m_thread([this] { run(); }) {}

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

bool RecoveryWriter::waitUntilIdleFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return !m_busy && !m_pending; });
}

quint64 RecoveryWriter::lastDone() const {
    const std::lock_guard lock(m_mutex);
    return m_lastDone;
}

void RecoveryWriter::assumeDone(quint64 changeCount) {
    const std::lock_guard lock(m_mutex);
    m_lastDone = changeCount;
}

QString RecoveryWriter::lastFailure() const {
    const std::lock_guard lock(m_mutex);
    return m_lastFailure;
}

void RecoveryWriter::run() {
    // Below the UI thread: encoding 20 MB must never take a core from the typing.
    platform::lowerThisThreadsPriority();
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
        QString failure;
        try {
            perform(job);
        } catch (const platform::PlatformError &error) {
            // A full disk or an unwritable folder: skipped; the next change tries again.
            failure = error.message();
        } catch (const std::bad_alloc &) {
            failure = platform::kOutOfMemory;
        } catch (...) {
            failure = QStringLiteral("Unknown exception");
        }
        job = RecoveryJob(); // the large text goes before the lock is taken again
        lock.lock();
        if (failure.isEmpty())
            m_lastDone = std::max(m_lastDone, changeCount);
        m_lastFailure = failure;
        m_busy = false;
        if (!m_pending)
            m_idle.notify_all();
    }
}

void RecoveryWriter::perform(RecoveryJob &job) const {
    if (!job.remove && fingerprintOf(job.rawText) != job.lastSettled) {
        // The bytes a save of the pane would write, piece by piece.
        QByteArray bytes;
        bytes.reserve(job.rawText.size() * 2);
        forEachPiece(job.rawText,
                     [&](QStringView piece) { bytes += encodeTextFile(piece.toString()); });
        job.store.write(bytes, job.boundFileName, QDateTime::currentDateTimeUtc());
        return;
    }
    job.store.remove();
}
