#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>

namespace platform {

// The multi-line edit of the text pane. Reports the mouse and key events the window's handlers
// need, in the edit's client (viewport) coordinates, after the edit has handled them itself.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget *parent = nullptr);

    // The whole text as typed, lines joined by '\n'. Unlike toPlainText(), it keeps no-break
    // spaces as they are; a typed line separator (Shift+Enter) counts as a line break.
    QString wholeText() const;
    // What wholeText() turns into '\n': the document's paragraph and line separators.
    static bool isLineBreak(QChar c) {
        return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
    }

    // The first paragraph on screen, and where a paragraph lies in the viewport: for painting
    // beside the text.
    QTextBlock firstShownBlock() const { return firstVisibleBlock(); }
    QRectF shownBlockRect(const QTextBlock &block) const;

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);
    void doubleClicked();
    void keyUp(int key);
    // Each paint of the viewport, before the text: what is painted here lies under the text and
    // the selection.
    void paintingUnderText(QPainter *painter, const QRect &area);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace platform
