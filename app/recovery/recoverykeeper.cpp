#include "app/recovery/recoverykeeper.h"

#include <QTextDocument>

namespace {

RecoveryJob removal(quint64 changeCount) {
    RecoveryJob job;
    job.remove = true;
    job.changeCount = changeCount;
    return job;
}

} // namespace

RecoveryKeeper::RecoveryKeeper(const QString &folder, QTextDocument *pane,
                               std::function<QString()> boundFileName, QObject *parent)
    : QObject(parent), m_store(folder), m_pane(pane), m_boundFileName(std::move(boundFileName)),
      m_snapshot(pane, [this](QString rawText) { snapshotTaken(std::move(rawText)); }) {
    if (folder.isEmpty())
        return;
    m_writer = std::make_unique<RecoveryWriter>(m_store);
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &RecoveryKeeper::takeCopy);
    connect(m_pane, &QTextDocument::contentsChange, this, &RecoveryKeeper::paneChanged);
}

RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::paneChanged() {
    ++m_changeCount;
    m_delay.start();
}

void RecoveryKeeper::takeCopy() {
    // Unmodified since the last load or save (also undone back to it): nothing to keep.
    if (!m_pane->isModified()) {
        m_snapshot.cancel();
        m_writer->submit(removal(m_changeCount));
        return;
    }
    // The last copy's text still with the writer: look again shortly.
    if (!m_snapshot.start())
        QTimer::singleShot(100, this, &RecoveryKeeper::takeCopy);
}

void RecoveryKeeper::snapshotTaken(QString rawText) {
    RecoveryJob job;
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
    m_writer->submit(removal(m_changeCount));
}

void RecoveryKeeper::startedWith(const QString &wholeText) {
    if (!isEnabled())
        return;
    m_delay.stop();
    m_snapshot.cancel();
    m_settled = fingerprintOf(wholeText);
    m_pane->setModified(false);
}

void RecoveryKeeper::restoredFromCopy() {
    if (!isEnabled())
        return;
    m_delay.stop();
    m_snapshot.cancel();
    m_pane->setModified(true);
    // Nothing to write: the copy on disk holds this text already.
    m_writer->waitUntilIdle();
    m_writer->assumeDone(m_changeCount);
}

void RecoveryKeeper::keepNow() {
    if (!isEnabled())
        return;
    m_delay.stop();
    try {
        m_writer->waitUntilIdle();
        if (!m_pane->isModified()) {
            m_snapshot.cancel();
            m_writer->submit(removal(m_changeCount));
        } else if (m_writer->lastDone() != m_changeCount || m_snapshot.isRunning()) {
            m_snapshot.finishNow(); // hands the text to the writer
        }
        m_writer->waitUntilIdle();
    } catch (...) {
        // Out of memory for the copy: closing goes on regardless.
    }
}

void RecoveryKeeper::waitUntilIdle() {
    if (isEnabled())
        m_writer->waitUntilIdle();
}
