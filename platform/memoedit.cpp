#include "platform/memoedit.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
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
        if (isLineBreak(c))
            c = QLatin1Char('\n');
    }
    return text;
}

QRectF MemoEdit::shownBlockRect(const QTextBlock &block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
}

void MemoEdit::paintEvent(QPaintEvent *event) {
    if (isSignalConnected(QMetaMethod::fromSignal(&MemoEdit::paintingUnderText))) {
        QPainter painter(viewport());
        emit paintingUnderText(&painter, event->rect());
    }
    QPlainTextEdit::paintEvent(event);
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
