#pragma once

#include "app/records/fieldcheck.h"

#include <QColor>
#include <QObject>
#include <QTextCursor>
#include <QTimer>
#include <functional>

class QPainter;
class QTextBlock;
namespace platform {
class MemoEdit;
}

// The live field-count mark of the text pane. When the caret leaves a line whose field count
// differs from the nearest non-empty line above it, the line is tinted, with a stripe in the
// pane's left margin, and the pane's accessible description names it; the mark goes as soon as
// the counts agree again. An edit recounts only the marked lines it touched and the first
// non-empty line below them, never the whole text. A mark is a text cursor at its line's start,
// so it moves with the line's text as lines are added or removed above it.
class FieldMarks : public QObject {
    Q_OBJECT

public:
    // Clear on the green pane under its white text, and told apart by lightness, not by hue alone.
    static inline const QColor kTint{128, 0, 64};
    static inline const QColor kStripe{255, 204, 0};
    static constexpr int kStripeWidth = 3; // within the pane's document margin, left of the text
    static constexpr int kDescribeDelayMs = 100;
    static constexpr int kListedInDescription = 20;

    // separator: the separator field's text as UTF-8, read at each check.
    FieldMarks(platform::MemoEdit *pane, std::function<QByteArray()> separator);
    ~FieldMarks() override;

    bool isMarked(const QTextBlock &paragraph) const;
    // The separator changed: marks whose lines now agree go.
    void separatorChanged();
    // Brings the accessible description up to date now instead of after kDescribeDelayMs.
    void describeNow();

private:
    void caretMoved();
    void contentsChanged(int position, int removed, int added);
    std::optional<FieldMismatch> mismatch(const QTextBlock &paragraph) const;
    void check(const QTextBlock &paragraph); // marks or unmarks
    // Marked paragraphs within [from, to] (document positions) lose their marks if they agree.
    void recheck(int from, int to);
    void setMarked(const QTextBlock &paragraph, bool marked);
    void paint(QPainter *painter, const QRect &area);
    void describe();

    platform::MemoEdit *m_pane;
    std::function<QByteArray()> m_separator;
    QTextCursor m_caretLine;    // in the paragraph the caret was in; stays put at an insertion
    QList<QTextCursor> m_marks; // one in each marked paragraph (after a join, maybe two)
    QTimer m_describe;          // coalesces description updates
};
