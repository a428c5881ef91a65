#include "app/recovery/panesnapshot.h"

#include <QTextBlock>
#include <QTextDocument>

#include <limits>

PaneSnapshot::PaneSnapshot(QTextDocument *document, Done done, QObject *parent)
    : QObject(parent), m_document(document), m_done(std::move(done)) {
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, [this] { copySlice(kSliceNs); });
    connect(m_document, &QTextDocument::contentsChange, this, &PaneSnapshot::documentChanged);
}

bool PaneSnapshot::start() {
    if (isRunning())
        return true;
    if (!m_copied.isNull() && !m_copied.isDetached())
        return false;
    const qsizetype needed = m_document->characterCount();
    if (m_copied.capacity() > 2 * needed + 1024 * 1024)
        m_copied = QString(); // a large text was replaced by a small one: give the memory back
    m_copied.truncate(0);
    if (m_copied.capacity() < needed)
        m_copied.reserve(needed + needed / 8); // room for what is typed next
    m_cost = Cost();
    m_slices.start();
    return true;
}

void PaneSnapshot::cancel() {
    m_slices.stop();
}

void PaneSnapshot::finishNow() {
    if (!start()) {
        m_copied = QString(); // still with the writer: at close, fresh memory is fine
        start();
    }
    copySlice(std::numeric_limits<qint64>::max());
}

void PaneSnapshot::documentChanged(int position, int, int) {
    if (isRunning() && position < m_copied.size())
        m_copied.truncate(position);
}

void PaneSnapshot::copySlice(qint64 budgetNs) {
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlock(int(m_copied.size()));
    while (block.isValid()) {
        const QString text = block.text();
        m_copied += QStringView(text).sliced(qMin(m_copied.size() - block.position(), text.size()));
        block = block.next();
        if (block.isValid())
            m_copied += QChar::ParagraphSeparator;
        if (clock.nsecsElapsed() > budgetNs)
            break;
    }
    const qint64 spent = clock.nsecsElapsed();
    m_cost.totalNs += spent;
    m_cost.longestSliceNs = std::max(m_cost.longestSliceNs, spent);
    ++m_cost.slices;
    if (block.isValid())
        return;
    m_lastCost = m_cost;
    m_slices.stop();
    m_done(m_copied); // shared: the buffer comes back once the writer lets go of it
}
