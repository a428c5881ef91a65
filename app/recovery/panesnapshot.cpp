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

void PaneSnapshot::start() {
    if (isRunning())
        return;
    m_copied.clear();
    m_copied.reserve(m_document->characterCount());
    m_slices.start();
}

void PaneSnapshot::cancel() {
    m_slices.stop();
    m_copied = QString();
}

void PaneSnapshot::finishNow() {
    if (!isRunning())
        start();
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
            return;
    }
    m_slices.stop();
    QString whole = std::move(m_copied);
    m_copied = QString();
    m_done(std::move(whole));
}
