#include "app/records/recordtyping.h"
#include "app/records/ditto.h"
#include "app/records/fieldmarks.h"
#include "app/records/panelines.h"
#include "platform/memoedit.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QTextBlock>

namespace {

// Ends the ditto's undo step: text typed right after it is not merged into the step, so undo
// takes back the ditto alone.
class UndoStepEnd : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};

// Characters in the first `bytes` bytes of a line's UTF-8 text.
int charactersIn(const QByteArray &utf8, qsizetype bytes) {
    return int(QString::fromUtf8(utf8.first(bytes)).size());
}

} // namespace

RecordTyping::RecordTyping(platform::MemoEdit &pane, std::function<QByteArray()> separator)
    : m_pane(pane), m_separator(std::move(separator)),
      m_marks(std::make_unique<FieldMarks>(&pane, m_separator)) {}

RecordTyping::~RecordTyping() = default;

void RecordTyping::separatorChanged() {
    if (m_marks)
        m_marks->separatorChanged();
}

void RecordTyping::turnOffFieldMarks() {
    m_marks.reset();
}

void RecordTyping::dittoField() {
    const QTextDocument &document = *m_pane.document();
    QTextCursor cursor = m_pane.textCursor();
    const PaneLine line = paneLineAt(document, cursor.position());
    const std::optional<PaneLine> above = paneLineAbove(document, line);
    const QByteArray lineBytes = line.text.toUtf8();
    const qsizetype caret = line.text.first(cursor.position() - line.start).toUtf8().size();
    const std::optional<DittoEdit> edit =
        above ? dittoEdit(above->text.toUtf8(), lineBytes, caret, m_separator()) : std::nullopt;
    if (!edit) {
        QApplication::beep();
        return;
    }
    cursor.clearSelection();
    if (!edit->text.isEmpty()) {
        cursor.setPosition(line.start + charactersIn(lineBytes, edit->insertAt));
        // An edit block of its own: undo takes the ditto back alone, not with the typing before.
        cursor.beginEditBlock();
        cursor.insertText(QString::fromUtf8(edit->text));
        m_pane.document()->appendUndoItem(new UndoStepEnd);
        cursor.endEditBlock();
    }
    QByteArray after = lineBytes;
    after.insert(edit->insertAt, edit->text);
    cursor.setPosition(line.start + charactersIn(after, edit->caretAfter));
    m_pane.setTextCursor(cursor);
}
