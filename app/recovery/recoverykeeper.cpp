#include "app/recovery/recoverykeeper.h"

#include "platform/fileerrors.h"

#include <QTextDocument>

RecoveryKeeper::RecoveryKeeper(const QString &folder, QTextDocument *pane,
                               std::function<QString()> boundFileName, QObject *parent)
    : QObject(parent), m_store(folder), m_pane(pane), m_boundFileName(std::move(boundFileName)),
      m_snapshot(pane, [this](QString rawText) { snapshotTaken(std::move(rawText)); }) {
    if (folder.isEmpty())
        return;
    try {
        m_store.prepareFolder();
        RecoveryStore::pruneSetAsideCopies(folder, QDateTime::currentDateTime());
    } catch (...) {
        // Copies fail until the folder can be made; typing goes on regardless.
    }
    // The left-over copies first, so that this window's own slot is one without a copy.
    m_leftOvers = claimLeftOverCopies(folder);
    m_claim = claimFreeSlot(folder, &m_store);
    m_writer = std::make_unique<RecoveryWriter>();
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &RecoveryKeeper::takeCopy);
    m_longestWait.setSingleShot(true);
    m_longestWait.setInterval(kLongestWaitMs);
    connect(&m_longestWait, &QTimer::timeout, this, &RecoveryKeeper::takeCopy);
    connect(m_pane, &QTextDocument::contentsChange, this, &RecoveryKeeper::paneChanged);
}

// The writer goes first: its last write lands before the slot's lock is given up.
RecoveryKeeper::~RecoveryKeeper() {
    m_writer.reset();
}

RecoveryJob RecoveryKeeper::removal() const {
    RecoveryJob job;
    job.store = m_store;
    job.remove = true;
    job.changeCount = m_changeCount;
    return job;
}

void RecoveryKeeper::paneChanged() {
    ++m_changeCount;
    m_delay.start();
    if (!m_longestWait.isActive())
        m_longestWait.start();
}

void RecoveryKeeper::takeCopy() {
    // Whichever timer fired, this copy covers every change so far.
    m_delay.stop();
    m_longestWait.stop();
    // Unmodified since the last load or save (also undone back to it): nothing to keep.
    if (!m_pane->isModified()) {
        m_snapshot.cancel();
        m_writer->submit(removal());
        return;
    }
    // The last copy's text still with the writer: look again shortly.
    if (!m_snapshot.start())
        QTimer::singleShot(100, this, &RecoveryKeeper::takeCopy);
}

void RecoveryKeeper::snapshotTaken(QString rawText) {
    RecoveryJob job;
    job.store = m_store;
    job.rawText = std::move(rawText);
    job.boundFileName = m_boundFileName();
    job.lastSettled = m_settled;
    job.changeCount = m_changeCount;
    m_writer->submit(std::move(job));
}

void RecoveryKeeper::settled(const QString &wholeText) {
    if (!isEnabled())
        return;
    startedWith(wholeText);
    m_writer->submit(removal());
}

void RecoveryKeeper::startedWith(const QString &wholeText) {
    if (!isEnabled())
        return;
    m_delay.stop();
    m_longestWait.stop();
    m_snapshot.cancel();
    m_settled = fingerprintOf(wholeText);
    m_pane->setModified(false);
}

void RecoveryKeeper::restoredFromCopy(RecoveryClaim copy) {
    if (!isEnabled())
        return;
    m_delay.stop();
    m_longestWait.stop();
    m_snapshot.cancel();
    m_pane->setModified(true);
    // Nothing to write: the copy on disk holds this text already. Its slot is this window's
    // from now on; the slot held before had no copy and is given up.
    m_writer->waitUntilIdle();
    m_store = copy.store();
    m_claim = std::move(copy);
    m_writer->assumeDone(m_changeCount);
}

bool RecoveryKeeper::waitForWriter(std::chrono::milliseconds limit) {
    if (limit == std::chrono::milliseconds::max()) {
        m_writer->waitUntilIdle();
        return true;
    }
    return m_writer->waitUntilIdleFor(limit);
}

void RecoveryKeeper::keepNow(std::chrono::milliseconds limit) {
    if (!isEnabled())
        return;
    m_delay.stop();
    m_longestWait.stop();
    m_failure.clear();
    try {
        if (!waitForWriter(limit))
            return;
        if (!m_pane->isModified()) {
            m_snapshot.cancel();
            m_writer->submit(removal());
        } else if (m_writer->lastDone() != m_changeCount || m_snapshot.isRunning()) {
            m_snapshot.finishNow(); // hands the text to the writer
        }
        waitForWriter(limit);
    } catch (...) {
        // Out of memory for the copy: closing asks, as for a copy that failed on the disk.
        m_failure = platform::kOutOfMemory;
    }
}

bool RecoveryKeeper::setAside() {
    if (!isEnabled() || !m_pane->isModified())
        return true;
    keepNow();
    if (m_writer->lastDone() != m_changeCount)
        return false; // the copy could not be written: the text is still only in the pane
    try {
        m_store.setAside(QDateTime::currentDateTime());
    } catch (...) {
        return false;
    }
    return true;
}

bool RecoveryKeeper::mayGoSilently() const {
    return !isEnabled() || !m_pane->isModified() || m_letGo == m_changeCount ||
           m_writer->lastDone() == m_changeCount;
}

QString RecoveryKeeper::copyFailure() const {
    if (!m_failure.isEmpty())
        return m_failure;
    const QString failure = m_writer->lastFailure();
    return failure.isEmpty() ? QStringLiteral("Unknown exception") : failure;
}

void RecoveryKeeper::goWithoutCopy() {
    m_letGo = m_changeCount;
}

void RecoveryKeeper::waitUntilIdle() {
    if (isEnabled())
        m_writer->waitUntilIdle();
}
