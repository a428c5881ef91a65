// Typing records in the pane: fields split as the table export splits them, the ditto (Ctrl+'),
// and the live field-count mark with what a screen reader reads of it.
#include "app/export/tableconversion.h"
#include "app/records/fieldmarks.h"
#include "app/records/fields.h"
#include "app/records/recordtyping.h"
#include "support/formfixture.h"
#include "support/testmain.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTextBlock>

using namespace testsupport;

namespace {

// '|' in a pane text marks the caret.
void setPane(TForm1 *form, const QString &textWithCaret) {
    // The text must hold a '|': the first one gives the caret position and is then taken out, so
    // "x^|y^z" becomes "x^y^z" with the caret at 2. A '|' can't serve as ordinary text before the
    // marker.
    QString text = textWithCaret;
    const int caret = int(text.indexOf(QLatin1Char('|')));
    text.remove(caret, 1);
    // The text goes in before the cursor is placed, because replacing the whole text resets the
    // caret.
    form->ui.Memo1->setPlainText(text);
    QTextCursor cursor = form->ui.Memo1->textCursor();
    cursor.setPosition(caret);
    // textCursor() hands out a copy, so the moved cursor has to be set back for the pane's caret
    // to follow.
    form->ui.Memo1->setTextCursor(cursor);
}

QString paneWithCaret(TForm1 *form) {
    // The raw text keeps U+2028 apart from U+2029, where toPlainText() would turn both into '\n'
    // and hide whether a line break was typed with Shift+Enter.
    QString text = form->ui.Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')); // typed line separators stay
    // The replacement above swaps one character for one, so the document's caret position is still
    // right as an index into this string.
    text.insert(form->ui.Memo1->textCursor().position(), QLatin1Char('|'));
    return text;
}

void pressDitto(TForm1 *form) {
    QTest::keyClick(form->ui.Memo1, Qt::Key_Apostrophe, Qt::ControlModifier);
}

// Types as a person does: '\n' is Enter, the arrows move, '⌫' deletes back, '⇲' is End and
// '⇱' is Ctrl+Home.
void typeScript(QWidget *pane, const QString &script) {
    // The script is walked one UTF-16 unit at a time, which works because each special key sign
    // fits in a single unit.
    for (const QChar c : script) {
        switch (c.unicode()) {
        case u'\n':
            QTest::keyClick(pane, Qt::Key_Return);
            break;
        case u'↑':
            QTest::keyClick(pane, Qt::Key_Up);
            break;
        case u'↓':
            QTest::keyClick(pane, Qt::Key_Down);
            break;
        case u'⌫':
            QTest::keyClick(pane, Qt::Key_Backspace);
            break;
        // Up keeps the caret's column, so after Enter an arrow lands at column 0 of the line
        // above. Scripts need End before they can add to that line or delete from its end.
        case u'⇲':
            QTest::keyClick(pane, Qt::Key_End);
            break;
        case u'⇱':
            QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
            break;
        default:
            typeText(pane, QString(c));
        }
    }
}

// The one-based numbers of the pane's marked lines.
QList<int> markedLines(TForm1 *form) {
    QList<int> marked;
    // The walk goes over text blocks, so a line separator inside a block does not start a new
    // number. Block numbers count from zero, hence the + 1.
    for (QTextBlock block = form->ui.Memo1->document()->begin(); block.isValid();
         block = block.next()) {
        if (form->Records->fieldMarks()->isMarked(block))
            marked << block.blockNumber() + 1;
    }
    return marked;
}

// What a screen reader is given as the pane's description.
QString paneDescription(TForm1 *form) {
    // The description is brought up to date first, so that the text read next reflects the marks
    // as they are now.
    form->Records->fieldMarks()->describeNow();
    // Qt falls back to the widget's tooltip when no accessible description is set, which is why
    // the tests expect the tooltip when no line is marked.
    return QAccessible::queryAccessibleInterface(form->ui.Memo1)->text(QAccessible::Description);
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row, calling
// init() before each run. Every test builds its own form on the folder init() made, so no settings
// or text carry over between rows.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Assigning the new folder deletes the one from the previous run. The forms are locals of
        // the tests, so they are gone by then. If the check below fails, Qt Test does not run the
        // test function.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void fieldsSplitAsTheExportDoes_data() {
        // The columns are byte arrays because the splitting works on bytes; spans are byte
        // offsets. Names and types must match the QFETCH calls in the test.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::newRow("record") << QByteArray("1^Прибор^12-07-2013") << QByteArray("^")
                                << QByteArrayList{"1", "Прибор", "12-07-2013"};
        // A line with n separators has n + 1 fields, so two separators around "x" give three, the
        // outer ones empty. By the same rule an empty line has one empty field, not none.
        QTest::newRow("empty fields at both ends")
            << QByteArray("^x^") << QByteArray("^") << QByteArrayList{"", "x", ""};
        QTest::newRow("empty line") << QByteArray() << QByteArray("^") << QByteArrayList{""};
        QTest::newRow("quotes are plain bytes")
            << QByteArray("\"a^b\"^c") << QByteArray("^") << QByteArrayList{"\"a", "b\"", "c"};
        QTest::newRow("two-byte letter as separator")
            << QByteArray("Тверь§1890§") << QByteArray("§") << QByteArrayList{"Тверь", "1890", ""};
        // The search resumes after a whole match: bytes 1 and 2 are the first separator, byte 3
        // starts the next field, and bytes 5 and 6 are the second separator. That leaves "a", "^b"
        // and an empty field.
        QTest::newRow("separator of two bytes, matched without overlap")
            << QByteArray("a^^^b^^") << QByteArray("^^") << QByteArrayList{"a", "^b", ""};
        QTest::newRow("empty separator: one field")
            << QByteArray("a^b") << QByteArray() << QByteArrayList{"a^b"};
    }

    void fieldsSplitAsTheExportDoes() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, separator);
        QFETCH(QByteArrayList, fields);
        // The export's count and the pane's count are held to the same expected list, so a change
        // to either splitting alone shows up here.
        QCOMPARE(toTableLine(line, separator).fieldCount, fields.size());
        QCOMPARE(fieldCount(line, separator), fields.size());
        for (int index = 0; index < fields.size(); ++index) {
            const std::optional<FieldSpan> span = fieldSpan(line, separator, index);
            // QVERIFY returns from the test on failure, so the span is not dereferenced when it is
            // empty.
            QVERIFY(span);
            // Spans are half-open. In "^x^" they are 0..0, 1..2 and 3..3: a field's end is the
            // offset where the separator starts, and the next field begins after the separator.
            QCOMPARE(line.mid(span->begin, span->end - span->begin), fields[index]);
            // A caret at either end of a field is in it.
            QCOMPARE(fieldIndexAt(line, separator, span->begin), index);
            QCOMPARE(fieldIndexAt(line, separator, span->end), index);
        }
        // An index one past the last field gives no span, which is how a caller can tell a missing
        // field from an empty one.
        QVERIFY(!fieldSpan(line, separator, int(fields.size())));
    }

    void ditto_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("before"); // '|' is the caret
        QTest::addColumn<QString>("after");  // the same when nothing may be inserted (a beep)
        QTest::newRow("first line") << "^"
                                    << "Тверь^|"
                                    << "Тверь^|";
        QTest::newRow("first field") << "^"
                                     << "Тверь^1890\n|"
                                     << "Тверь^1890\nТверь|";
        QTest::newRow("the field of the same index") << "^"
                                                     << "Иванов^Тверь^1890\nПетров^|"
                                                     << "Иванов^Тверь^1890\nПетров^Тверь|";
        // The caret is in the third field but the line above has only two, so there is nothing to
        // copy and text and caret stay put.
        QTest::newRow("short line above") << "^"
                                          << "a^b\nc^d^|"
                                          << "a^b\nc^d^|";
        // The ditto looks only at the line directly above, even when it is empty. The live mark
        // differs: it compares across empty lines.
        QTest::newRow("empty line right above") << "^"
                                                << "a^b\n\nc^|"
                                                << "a^b\n\nc^|";
        QTest::newRow("empty field above: nothing to insert, no beep") << "^"
                                                                       << "a^^c\nx^|"
                                                                       << "a^^c\nx^|";
        // The copy goes in at the caret, in front of the "y" already there, and the caret then
        // moves past "y" to the end of the field. Nothing in the field is overwritten.
        QTest::newRow("caret mid-field goes to the field's end") << "^"
                                                                 << "a^Тверь^c\nx^|y^z"
                                                                 << "a^Тверь^c\nx^Тверьy|^z";
        QTest::newRow("separator of several bytes") << "§§"
                                                    << "Тверь§§1890§поп\nx§§|"
                                                    << "Тверь§§1890§поп\nx§§1890§поп|";
        // Inserting between the two carets would break the separator apart. The position counts as
        // the end of field 0 instead, so "a" from the line above goes in after "x".
        QTest::newRow("caret inside a separator of two bytes: inserted before it")
            << "^^"
            << "a^^b\nx^|^y"
            << "a^^b\nxa|^^y";
        QTest::newRow("a field with quotes: quotes do not group") << "^"
                                                                  << "\"Утюг^Pril\"^2\n1^|"
                                                                  << "\"Утюг^Pril\"^2\n1^Pril\"|";
        QTest::newRow("empty separator: the whole line") << ""
                                                         << "a^b\n|"
                                                         << "a^b\na^b|";
        // Both lines lie in one text block here, so the line above has to be found by line breaks
        // within the block, not by taking the previous block.
        QTest::newRow("line separator (Shift+Enter) counts as a line break") << "^"
                                                                             << "a^b\u2028c^|"
                                                                             << "a^b\u2028c^b|";
    }

    void ditto() {
        QFETCH(QString, separator);
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto form = showForm(m_folder->path());
        form->ui.Edit1->setText(separator);
        // The pane gets the focus before any keys are sent to it, as it would have when someone
        // types.
        form->ui.Memo1->setFocus();
        setPane(form.get(), before);
        pressDitto(form.get());
        QCOMPARE(paneWithCaret(form.get()), after);
    }

    void dittoUndoesInOneStep() {
        // The separator field is left as the form starts with it; the expected texts count on that
        // being "^".
        auto form = showForm(m_folder->path());
        form->ui.Memo1->setFocus();
        setPane(form.get(), QStringLiteral("Иванов^Тверь^1890\n|"));
        typeText(form->ui.Memo1, QStringLiteral("Петров^"));
        pressDitto(form.get());
        // The typed "^" opens the third field and stands between the two dittos, so the undo steps
        // below can show that each ditto is a step of its own, not merged with typing.
        typeText(form->ui.Memo1, QStringLiteral("^"));
        pressDitto(form.get());
        QCOMPARE(paneWithCaret(form.get()), "Иванов^Тверь^1890\nПетров^Тверь^1890|");

        QTest::keyClick(form->ui.Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->ui.Memo1->toPlainText(), "Иванов^Тверь^1890\nПетров^Тверь^");
        QTest::keyClick(form->ui.Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->ui.Memo1->toPlainText(), "Иванов^Тверь^1890\nПетров^Тверь"); // the typed ^
        QTest::keyClick(form->ui.Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->ui.Memo1->toPlainText(), "Иванов^Тверь^1890\nПетров^"); // the first ditto
        QTest::keyClick(form->ui.Memo1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(form->ui.Memo1->toPlainText(), "Иванов^Тверь^1890\nПетров^Тверь"); // redone
    }

    void liveMark_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<QString>("description");
        // An empty description stands for "no line marked"; liveMark() then compares with the
        // pane's tooltip.
        const QString noMark; // the pane then describes itself by its tooltip
        QTest::newRow("marked when Enter leaves it")
            << "^"
            << "a^b^c\nd^e\n"
            << QList<int>{2}
            << "Число полей не как в строке выше. Строка 2: полей 2, в строке выше 3.";
        QTest::newRow("not while the caret is on it") << "^"
                                                      << "a^b^c\nd^e" << QList<int>{} << noMark;
        QTest::newRow("marked when an arrow leaves it")
            << "^"
            << "a^b^c\nd^e↑" << QList<int>{2}
            << "Число полей не как в строке выше. Строка 2: полей 2, в строке выше 3.";
        QTest::newRow("the first line has nothing to agree with") << "^"
                                                                  << "a^b\n"
                                                                  << QList<int>{} << noMark;
        QTest::newRow("empty lines are skipped") << "^"
                                                 << "a^b^c\n\n\nd^e^f\n\n"
                                                 << QList<int>{} << noMark;
        QTest::newRow("compared across empty lines")
            << "^"
            << "a^b^c\n\nd^e\n"
            << QList<int>{3}
            << "Число полей не как в строке выше. Строка 3: полей 2, в строке выше 3.";
        QTest::newRow("a deviating line marks the next too, as the export warns twice")
            << "^"
            << "a^b^c\nd^e\nf^g^h\n"
            << QList<int>{2, 3}
            << "Число полей не как в строке выше. Строка 2: полей 2, в строке выше 3. "
               "Строка 3: полей 3, в строке выше 2.";
        QTest::newRow("goes when the line is put right, the caret still on it")
            << "^"
            << "a^b^c\nd^e\n↑⇲^f" << QList<int>{} << noMark;
        QTest::newRow("goes when the line above is put right")
            << "^"
            << "a^b^c\nd^e\n↑↑⇲⌫⌫" << QList<int>{} << noMark;
        QTest::newRow("moves with its line when a line is added above")
            << "^"
            << "a^b^c\nd^e\n⇱\n"
            << QList<int>{3}
            << "Число полей не как в строке выше. Строка 3: полей 2, в строке выше 3.";
        QTest::newRow("Enter at the start of a marked line: the mark goes with its text")
            << "^"
            << "a^b^c\nd^e\n↑\n"
            << QList<int>{3}
            << "Число полей не как в строке выше. Строка 3: полей 2, в строке выше 3.";
        QTest::newRow("joined with the line above, the first: nothing to agree with")
            << "^"
            << "a^b^c\nd^e\n↑⌫" << QList<int>{} << noMark;
        QTest::newRow("the line between taken out: the mark stays with its text")
            << "^"
            << "a^b^c\nq\nd^e\n↑↑⇲⌫⌫" << QList<int>{2}
            << "Число полей не как в строке выше. Строка 2: полей 2, в строке выше 3.";
        QTest::newRow("quotes included") << "^"
                                         << "\"a^b\"^c\nd^e\n"
                                         << QList<int>{2}
                                         << "Число полей не как в строке выше. Строка 2: "
                                            "полей 2, в строке выше 3.";
        QTest::newRow("separator of several bytes")
            << "§"
            << "a§b\nc\n"
            << QList<int>{2}
            << "Число полей не как в строке выше. Строка 2: полей 1, в строке выше 2.";
    }

    void liveMark() {
        QFETCH(QString, separator);
        QFETCH(QString, script);
        QFETCH(QList<int>, marked);
        QFETCH(QString, description);
        auto form = showForm(m_folder->path());
        form->ui.Edit1->setText(separator);
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        typeScript(form->ui.Memo1, script);
        QCOMPARE(markedLines(form.get()), marked);
        QCOMPARE(paneDescription(form.get()),
                 description.isEmpty() ? form->ui.Memo1->toolTip() : description);
    }

    void marksFollowTheSeparator() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        typeScript(form->ui.Memo1, QStringLiteral("a|b\nc^d|e\n"));
        QCOMPARE(markedLines(form.get()), QList<int>{2});
        // Only the separator changes, with no typing in the pane and no caret movement, so the
        // marks must be recounted from this field's change alone.
        form->ui.Edit1->setText(QStringLiteral("|")); // both lines now have two fields
        QCOMPARE(markedLines(form.get()), QList<int>{});
        QCOMPARE(paneDescription(form.get()), form->ui.Memo1->toolTip());
    }

    void manyMarksAreCounted() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        QString script = QStringLiteral("a^b\n");
        for (int i = 0; i < 15; ++i)
            script += QStringLiteral("c\nd^e\n"); // every line after the first deviates
        typeScript(form->ui.Memo1, script);
        QCOMPARE(markedLines(form.get()).size(), 30);
        const QString description = paneDescription(form.get());
        QVERIFY2(
            description.startsWith(QStringLiteral("Число полей не как в строке выше. Строка 2: "
                                                  "полей 1, в строке выше 2. Строка 3: ")),
            qPrintable(description));
        // The description spells out the first 20 marked lines, 2 to 21, and gives the remaining
        // 10 only as a number, which keeps it bounded for a screen reader.
        QVERIFY2(description.endsWith(QStringLiteral("Строка 21: полей 2, в строке выше 1. "
                                                     "Отмеченных строк ещё: 10.")),
                 qPrintable(description));
    }

    void markIsDrawnUnderTheText() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        typeScript(form->ui.Memo1, QStringLiteral("a^b^c\nd^e\n"));
        const QImage shown = form->ui.Memo1->viewport()->grab().toImage();
        // Line numbers are one-based here as in markedLines(), while findBlockByNumber() counts
        // from zero.
        const auto lineRect = [&](int number) {
            return form->ui.Memo1->shownBlockRect(
                form->ui.Memo1->document()->findBlockByNumber(number - 1));
        };
        const int right = shown.width() - 2; // beyond the short lines' text
        const int marked = int(lineRect(2).center().y());
        const int unmarked = int(lineRect(1).center().y());
        QCOMPARE(shown.pixelColor(1, marked), FieldMarks::kStripe);
        QCOMPARE(shown.pixelColor(right, marked), FieldMarks::kTint);
        QCOMPARE(shown.pixelColor(1, unmarked), QColor(0, 128, 0)); // the pane's green
        QCOMPARE(shown.pixelColor(right, unmarked), QColor(0, 128, 0));
    }

    void openingATextMarksNothing() {
        // Marks come from the caret leaving lines, never from counting a whole opened text.
        auto form = showForm(m_folder->path());
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        typeScript(form->ui.Memo1, QStringLiteral("a^b^c\nd^e\n"));
        form->ui.Memo1->setPlainText(QStringLiteral("a^b\nc\nd^e^f\n"));
        QCOMPARE(markedLines(form.get()), QList<int>{});
        QCOMPARE(paneDescription(form.get()), form->ui.Memo1->toolTip());
    }

private:
    // Replaced by init() before each run; it has to outlive the form that was given its path.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file; without it
// the class's meta-object code would be missing at link time.
QUILLORA_TEST_MAIN(RecordsTest)
#include "tst_records.moc"
