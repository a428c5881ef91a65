#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

class FieldMarks;
namespace platform {
class MemoEdit;
}

// Typing records in the pane: the ditto (Ctrl+'), which copies the field of the line above, and
// the live field-count marks. Both split lines at the separator field's text.
class RecordTyping : public QObject {
    Q_OBJECT

public:
    // separator: the separator field's text as UTF-8, read at each use.
    RecordTyping(platform::MemoEdit &pane, std::function<QByteArray()> separator);
    ~RecordTyping() override;

    void dittoField();       // the field of the line above, at the caret
    void separatorChanged(); // the marks follow the new separator

    // The live marks; none once turned off.
    FieldMarks *fieldMarks() const { return m_marks.get(); }
    // Typing without the marks, as a measurement's baseline.
    void turnOffFieldMarks();

private:
    platform::MemoEdit &m_pane;
    std::function<QByteArray()> m_separator;
    std::unique_ptr<FieldMarks> m_marks;
};
