#include "app/records/fieldmarks.h"
#include "app/records/panelines.h"
#include "platform/memoedit.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The paragraph user state that means "marked"; Qt's default is -1.
constexpr int kMarkedState = 1;

bool isEmptyParagraph(const QTextBlock &paragraph) {
    return paragraph.length() <= 1; // just its paragraph separator
}

} // namespace

FieldMarks::FieldMarks(platform::MemoEdit *pane, std::function<QByteArray()> separator)
    : m_pane(pane), m_separator(std::move(separator)), m_caretLine(pane->textCursor()) {
    m_caretLine.setKeepPositionOnInsert(true);
    m_describe.setSingleShot(true);
    m_describe.setInterval(kDescribeDelayMs);
    connect(&m_describe, &QTimer::timeout, this, &FieldMarks::describe);
    QTextDocument *document = pane->document();
    connect(document, &QTextDocument::contentsChange, this, &FieldMarks::contentsChanged);
    connect(document, &QTextDocument::blockCountChanged, this, [this] {
        if (m_mayHaveMarks)
            m_describe.start(); // the marked lines' numbers may have moved
    });
    connect(pane, &QPlainTextEdit::cursorPositionChanged, this, &FieldMarks::caretMoved);
    connect(pane, &platform::MemoEdit::paintingUnderText, this, &FieldMarks::paint);
}

FieldMarks::~FieldMarks() = default;

bool FieldMarks::isMarked(const QTextBlock &paragraph) const {
    return paragraph.isValid() && paragraph.userState() == kMarkedState;
}

void FieldMarks::caretMoved() {
    const QTextCursor caret = m_pane->textCursor();
    const QTextBlock left = m_caretLine.block();
    if (left != caret.block())
        check(left);
    m_caretLine.setPosition(caret.position());
}

void FieldMarks::contentsChanged(int position, int /*removed*/, int added) {
    if (!m_mayHaveMarks)
        return;
    const QTextDocument *document = m_pane->document();
    const int lastPosition = qMin(position + added, document->characterCount() - 1);
    const QTextBlock last = document->findBlock(lastPosition);
    for (QTextBlock paragraph = document->findBlock(position); paragraph.isValid();
         paragraph = paragraph.next()) {
        recheck(paragraph);
        if (paragraph == last)
            break;
    }
    // The first non-empty line below compares with what was edited.
    QTextBlock below = last.next();
    while (below.isValid() && isEmptyParagraph(below))
        below = below.next();
    recheck(below);
}

std::optional<FieldMismatch> FieldMarks::mismatch(const QTextBlock &paragraph) const {
    if (!paragraph.isValid() || isEmptyParagraph(paragraph))
        return std::nullopt;
    const QByteArray separator = m_separator();
    std::optional<int> fieldsAbove;
    for (QTextBlock above = paragraph.previous(); above.isValid() && !fieldsAbove;
         above = above.previous()) {
        if (!isEmptyParagraph(above))
            fieldsAbove = fieldsForBelow(paragraphBytes(above.text()), separator);
    }
    return firstMismatch(paragraphBytes(paragraph.text()), fieldsAbove, separator);
}

void FieldMarks::check(const QTextBlock &paragraph) {
    if (paragraph.isValid())
        setMarked(paragraph, mismatch(paragraph).has_value());
}

void FieldMarks::recheck(const QTextBlock &paragraph) {
    if (isMarked(paragraph) && !mismatch(paragraph))
        setMarked(paragraph, false);
}

void FieldMarks::setMarked(QTextBlock paragraph, bool marked) {
    if (isMarked(paragraph) == marked)
        return;
    paragraph.setUserState(marked ? kMarkedState : -1);
    m_mayHaveMarks = m_mayHaveMarks || marked;
    m_pane->viewport()->update();
    m_describe.start();
}

void FieldMarks::separatorChanged() {
    if (!m_mayHaveMarks)
        return;
    for (QTextBlock paragraph = m_pane->document()->begin(); paragraph.isValid();
         paragraph = paragraph.next())
        recheck(paragraph);
    m_describe.start(); // the counts told may have changed
}

void FieldMarks::paint(QPainter *painter, const QRect &area) {
    if (!m_mayHaveMarks)
        return;
    const qreal width = m_pane->viewport()->width();
    for (QTextBlock paragraph = m_pane->firstShownBlock(); paragraph.isValid();
         paragraph = paragraph.next()) {
        const QRectF shown = m_pane->shownBlockRect(paragraph);
        if (shown.top() > area.bottom())
            break;
        if (!isMarked(paragraph) || !paragraph.isVisible() || shown.bottom() < area.top())
            continue;
        painter->fillRect(QRectF(0, shown.top(), width, shown.height()), kTint);
        painter->fillRect(QRectF(0, shown.top(), kStripeWidth, shown.height()), kStripe);
    }
}

void FieldMarks::describeNow() {
    if (m_describe.isActive())
        describe();
}

void FieldMarks::describe() {
    m_describe.stop();
    QList<MarkedLine> listed;
    int more = 0;
    int number = 1;
    for (QTextBlock paragraph = m_pane->document()->begin(); paragraph.isValid();
         paragraph = paragraph.next(), ++number) {
        if (!isMarked(paragraph))
            continue;
        if (listed.size() == kListedInDescription) {
            ++more;
            continue;
        }
        if (const std::optional<FieldMismatch> found = mismatch(paragraph)) {
            listed.append({number, found->fields, found->expected});
        } else {
            paragraph.setUserState(-1); // agrees by now; not left standing unseen
            m_pane->viewport()->update();
        }
    }
    m_mayHaveMarks = !listed.isEmpty();
    // Without marks the pane describes itself as before (its tooltip).
    const QString description = markedLinesDescription(listed, more);
    if (m_pane->accessibleDescription() != description)
        m_pane->setAccessibleDescription(description);
}
