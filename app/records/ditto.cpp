/*
 * Finds the caret's field by index, copies its counterpart from the line above, and rescans the
 * edited line to place the caret.
 */
#include "app/records/ditto.h"
#include "app/records/fields.h"

#include <algorithm>

std::optional<DittoEdit> dittoEdit(QByteArrayView lineAbove, QByteArrayView line, qsizetype caret,
                                   QByteArrayView separator) {
    const int index = fieldIndexAt(line, separator, caret);
    const std::optional<FieldSpan> above = fieldSpan(lineAbove, separator, index);
    if (!above)
        return std::nullopt;
    DittoEdit edit;
    edit.insertAt = std::min(caret, fieldSpan(line, separator, index)->end);
    edit.text = lineAbove.sliced(above->begin, above->end - above->begin).toByteArray();
    QByteArray after = line.toByteArray();
    after.insert(edit.insertAt, edit.text);
    const qsizetype inserted = edit.insertAt + edit.text.size();
    // With ";" between fields, "b" put into "x;yz" at 3 gives "x;ybz": the field is looked up at 4
    // and the caret lands at 5.
    edit.caretAfter = fieldSpan(after, separator, fieldIndexAt(after, separator, inserted))->end;
    return edit;
}
