/*
 * Tints pane lines whose field count disagrees with the line above and keeps the accessible
 * description in step. Leaving a paragraph with the caret is what adds a mark; edits and separator
 * changes can only take marks away. Those paths and describe() all ask mismatch(), which counts
 * afresh from the text, so m_marks stores positions and no counts. Painting reads m_marks
 * directly, while the description waits for the m_describe timer.
 */
#include "app/records/fieldmarks.h"
#include "app/records/panelines.h"
#include "platform/memoedit.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace {

bool isEmptyParagraph(const QTextBlock &paragraph) {
    return paragraph.length() <= 1; // just its paragraph separator
}

// The length includes the paragraph separator, so neighbours never share a position: a paragraph
// at 10 with length 5 holds 10 to 14, and 15 belongs to the next.
bool holds(const QTextBlock &paragraph, int position) {
    return position >= paragraph.position() && position < paragraph.position() + paragraph.length();
}

} // namespace

FieldMarks::FieldMarks(platform::MemoEdit *pane, std::function<QByteArray()> separator)
    : m_pane(pane), m_separator(std::move(separator)), m_caretLine(pane->textCursor()) {
    // Without this, Enter at the caret would push the cursor into the new paragraph together with
    // the caret, and caretMoved() would not see that a line was left.
    m_caretLine.setKeepPositionOnInsert(true);
    m_describe.setSingleShot(true);
    m_describe.setInterval(kDescribeDelayMs);
    connect(&m_describe, &QTimer::timeout, this, &FieldMarks::describe);
    QTextDocument *document = pane->document();
    connect(document, &QTextDocument::contentsChange, this, &FieldMarks::contentsChanged);
    connect(document, &QTextDocument::blockCountChanged, this, [this] {
        if (!m_marks.isEmpty())
            m_describe.start(); // the marked lines' numbers may have moved
    });
    connect(pane, &QPlainTextEdit::cursorPositionChanged, this, &FieldMarks::caretMoved);
    connect(pane, &platform::MemoEdit::paintingUnderText, this, &FieldMarks::paint);
}

FieldMarks::~FieldMarks() = default;

bool FieldMarks::isMarked(const QTextBlock &paragraph) const {
    return paragraph.isValid() &&
           std::any_of(m_marks.cbegin(), m_marks.cend(),
                       [&](const QTextCursor &mark) { return holds(paragraph, mark.position()); });
}

void FieldMarks::caretMoved() {
    const QTextCursor caret = m_pane->textCursor();
    const QTextBlock left = m_caretLine.block();
    // Moves within a paragraph check nothing, so a line still being typed is not marked for fields
    // it lacks so far.
    if (left != caret.block())
        check(left);
    m_caretLine.setPosition(caret.position());
}

void FieldMarks::contentsChanged(int position, int /*removed*/, int added) {
    if (m_marks.isEmpty())
        return;
    const QTextDocument *document = m_pane->document();
    const QTextBlock first = document->findBlock(position);
    // The last valid position is characterCount() - 1; beyond it findBlock() gives an invalid
    // block. With 10 characters, an end of 10 becomes 9.
    const QTextBlock last =
        document->findBlock(qMin(position + added, document->characterCount() - 1));
    // The first non-empty line below compares with what was edited.
    QTextBlock below = last.next();
    // Empty lines are skipped as in mismatch(). Lines further down compare with this one or a
    // later one, whose text the edit left alone, so the range can stop here.
    while (below.isValid() && isEmptyParagraph(below))
        below = below.next();
    const QTextBlock end = below.isValid() ? below : last;
    recheck(first.position(), end.position() + end.length() - 1);
}

std::optional<FieldMismatch> FieldMarks::mismatch(const QTextBlock &paragraph) const {
    if (!paragraph.isValid() || isEmptyParagraph(paragraph))
        return std::nullopt;
    const QByteArray separator = m_separator();
    std::optional<int> fieldsAbove;
    // Climbs until a non-empty line yields a count. For the first such line of the text
    // fieldsAbove stays empty, and firstMismatch() gets no count to compare with.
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

// Only removes marks. The paragraphs are collected first because m_marks must not change while it
// is being iterated.
void FieldMarks::recheck(int from, int to) {
    QList<QTextBlock> touched;
    for (const QTextCursor &mark : std::as_const(m_marks)) {
        if (mark.position() >= from && mark.position() <= to && !touched.contains(mark.block()))
            touched.append(mark.block());
    }
    for (const QTextBlock &paragraph : std::as_const(touched)) {
        // All its marks go when it agrees; otherwise one stays (a join can bring two together).
        const bool agrees = !mismatch(paragraph);
        bool kept = false;
        m_marks.removeIf([&](const QTextCursor &mark) {
            if (!holds(paragraph, mark.position()))
                return false;
            // The assignment yields true, so the negation keeps this mark and records that one was
            // kept. Of two marks in a disagreeing paragraph, the first stays and the second goes.
            if (!agrees && !kept)
                return !(kept = true);
            return true;
        });
        if (agrees)
            m_pane->viewport()->update();
        m_describe.start(); // the counts it tells may have changed
    }
}

void FieldMarks::setMarked(const QTextBlock &paragraph, bool marked) {
    // Keeps a second check of the same line from adding another mark.
    if (isMarked(paragraph) == marked)
        return;
    if (marked)
        m_marks.append(QTextCursor(paragraph));
    else
        m_marks.removeIf(
            [&](const QTextCursor &mark) { return holds(paragraph, mark.position()); });
    m_pane->viewport()->update();
    m_describe.start();
}

void FieldMarks::separatorChanged() {
    if (m_marks.isEmpty())
        return;
    // The range covers the whole text, but only lines already marked are counted again.
    recheck(0, m_pane->document()->characterCount());
    m_describe.start(); // the counts told may have changed
}

void FieldMarks::paint(QPainter *painter, const QRect &area) {
    if (m_marks.isEmpty())
        return;
    const qreal width = m_pane->viewport()->width();
    for (QTextBlock paragraph = m_pane->firstShownBlock(); paragraph.isValid();
         paragraph = paragraph.next()) {
        const QRectF shown = m_pane->shownBlockRect(paragraph);
        if (shown.top() > area.bottom())
            break;
        // isMarked() comes last because it searches all the marks.
        if (!paragraph.isVisible() || shown.bottom() < area.top() || !isMarked(paragraph))
            continue;
        // The tint goes first: it spans the full width and would cover the stripe.
        painter->fillRect(QRectF(0, shown.top(), width, shown.height()), kTint);
        painter->fillRect(QRectF(0, shown.top(), kStripeWidth, shown.height()), kStripe);
    }
}

void FieldMarks::describeNow() {
    if (m_describe.isActive())
        describe();
}

void FieldMarks::describe() {
    // describeNow() gets here with the timer still running, which would otherwise repeat the work.
    m_describe.stop();
    // Sorting by position lists the lines in text order and puts marks of one paragraph side by
    // side, which the comparison with previous relies on.
    std::sort(m_marks.begin(), m_marks.end());
    QList<MarkedLine> listed;
    QList<QTextBlock> stale;
    int more = 0;
    QTextBlock previous;
    for (const QTextCursor &mark : std::as_const(m_marks)) {
        const QTextBlock paragraph = mark.block();
        if (paragraph == previous)
            continue;
        previous = paragraph;
        // Past the limit lines are only counted, not compared again: 25 marked paragraphs whose
        // first 20 still disagree give 20 entries and more = 5.
        if (listed.size() == kListedInDescription) {
            ++more;
            continue;
        }
        if (const std::optional<FieldMismatch> found = mismatch(paragraph))
            listed.append({paragraph.blockNumber() + 1, found->fields, found->expected});
        else
            stale.append(paragraph);
    }
    // Not expected, as every edit rechecks what it may have changed; but a mark nobody would
    // hear of must not be left on the screen either.
    for (const QTextBlock &paragraph : std::as_const(stale))
        m_marks.removeIf(
            [&](const QTextCursor &mark) { return holds(paragraph, mark.position()); });
    if (!stale.isEmpty())
        m_pane->viewport()->update();
    // Without marks the pane describes itself as before (its tooltip).
    const QString description = markedLinesDescription(listed, more);
    if (m_pane->accessibleDescription() != description)
        m_pane->setAccessibleDescription(description);
}
