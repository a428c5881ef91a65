#include "platform/memoedit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QWheelEvent>

namespace platform {

MemoEdit::MemoEdit(QWidget *parent) : QPlainTextEdit(parent) {
    // Moves must arrive with no button held too (the drag rules rely on them).
    viewport()->setMouseTracking(true);
}

QString MemoEdit::wholeText() const {
    QString text = document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

void MemoEdit::mousePressEvent(QMouseEvent *event) {
    QPlainTextEdit::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), p.x(), p.y());
}

void MemoEdit::mouseMoveEvent(QMouseEvent *event) {
    QPlainTextEdit::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    emit mouseMove(event->buttons(), p.x(), p.y());
}

void MemoEdit::mouseReleaseEvent(QMouseEvent *event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    emit mouseUp(event->button(), p.x(), p.y());
}

void MemoEdit::mouseDoubleClickEvent(QMouseEvent *event) {
    // The edit's own double-click action (selecting a word) happens as well, first.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void MemoEdit::wheelEvent(QWheelEvent *event) {
    QPlainTextEdit::wheelEvent(event);
    // At the text's end the edit leaves the turn unused; it must not reach the picture below.
    event->accept();
}

void MemoEdit::keyReleaseEvent(QKeyEvent *event) {
    QPlainTextEdit::keyReleaseEvent(event);
    emit keyUp(event->key());
}

} // namespace platform
