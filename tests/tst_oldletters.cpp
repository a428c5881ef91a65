// The old letters: the shipped table and the user's, its malformed lines, the keys in either
// layout, and the typed letters as the saved file holds them.
#include "app/commands/commandtable.h"
#include "app/oldletters/lettertable.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>

using namespace testsupport;

namespace {

// Checks the old letters at three depths: the parser on raw bytes, the lookup from a key event to
// a letter, and the main window, where keys clicked into the text pane are read back as pane text
// or as saved bytes. The shipped table comes from the program's resources, while a user's table is
// an oldletters.txt written into a settings folder before the form is created. Where a box is
// expected, its answerer is set up before the step that raises it.
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// A resource that does not open gives empty bytes and no failure here; the comparison in
// shippedTableHasTheLetters is what notices it.
QByteArray shippedTable() {
    QFile file(QStringLiteral(":/oldletters.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The caller writes the user's table and sets up the answerer first, because the form is both
// created and shown in here.
std::unique_ptr<TForm1> showFormWithSettings(const QString &programFolder,
                                             const QString &settingsFolder) {
    auto form = std::make_unique<TForm1>(programFolder, QString(), settingsFolder);
    form->show();
    // QVERIFY returns without a value, so it cannot be used in a function that returns the form; a
    // window that is not exposed only leaves a warning in the log.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window was not exposed");
    return form;
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// slot of the same name without that ending, which then runs once per row.
class OldLettersTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so a table written by one
    // test is not seen by the next.
    void init() {
        m_folders = std::make_unique<WorkFolders>();
        QVERIFY(m_folders->isValid());
    }

    void shippedTableHasTheLetters() {
        const ParsedLetterTable table = parseLetterTable(shippedTable());
        QVERIFY(table.problems.isEmpty());
        QString letters;
        for (const OldLetterKey &key : table.keys)
            letters += key.small + key.capital;
        // Compares the order of the table's lines as well as their letters: five keys, each giving
        // its small letter and then its capital. The titlo appears twice because it serves as its
        // own capital.
        QCOMPARE(letters, QStringLiteral("ѣѢіІѳѲѵѴ\u0483\u0483"));
    }

    void shippedKeysCollideWithNothing() {
        // The pane's own keys and the window's gestures never use Ctrl+Alt with these keys; nor
        // do the systems' (Linux desktops: terminal, lock, show desktop; both: Ctrl+Alt+Del).
        const QList<QKeyCombination> system{
            QKeyCombination(kCtrlAlt, Qt::Key_T), QKeyCombination(kCtrlAlt, Qt::Key_L),
            QKeyCombination(kCtrlAlt, Qt::Key_D), QKeyCombination(kCtrlAlt, Qt::Key_Delete)};
        for (const OldLetterKey &key : parseLetterTable(shippedTable()).keys) {
            // Shift selects the capital, so each letter occupies two combinations and both have to
            // be free.
            for (const Qt::KeyboardModifiers modifiers : {kCtrlAlt, kCtrlAlt | Qt::ShiftModifier}) {
                const QKeyCombination combination(modifiers, Qt::Key(key.latinKey));
                const QString name = QKeySequence(combination).toString();
                // Walks the StandardKey enumeration from the value after UnknownKey to Cancel, its
                // last. The bindings are those of the platform the test runs on, so each system
                // checks its own.
                for (int standard = QKeySequence::UnknownKey + 1; standard <= QKeySequence::Cancel;
                     ++standard) {
                    QVERIFY2(!QKeySequence::keyBindings(QKeySequence::StandardKey(standard))
                                  .contains(QKeySequence(combination)),
                             qPrintable(name));
                }
                QVERIFY2(!system.contains(combination), qPrintable(name));
                for (const KeyFocus focus :
                     {KeyFocus::Elsewhere, KeyFocus::Pane, KeyFocus::TextField}) {
                    // All three places of focus are tried, since the same key may be a command in
                    // one of them and not in another.
                    QVERIFY2(!commandForKey(key.latinKey, modifiers, focus), qPrintable(name));
                }
            }
        }
    }

    // Qt reports a letter key by the code of its capital. Under a Russian layout the key of Latin
    // M therefore arrives as the code of Ь, which has no name in Qt::Key, and the column has to be
    // a plain int.
    void keysInEitherLayout_data() {
        QTest::addColumn<int>("key"); // as a key event reports it
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("letter");
        const int ctrlAlt = int(kCtrlAlt);
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("ѣ on the Latin key") << int(Qt::Key_M) << ctrlAlt << "ѣ";
        QTest::newRow("Ѣ with Shift") << int(Qt::Key_M) << (ctrlAlt | shift) << "Ѣ";
        QTest::newRow("ѣ on the Russian letter of that key") << int(u'Ь') << ctrlAlt << "ѣ";
        QTest::newRow("і") << int(Qt::Key_S) << ctrlAlt << "і";
        QTest::newRow("І, Russian layout") << int(u'Ы') << (ctrlAlt | shift) << "І";
        QTest::newRow("ѳ") << int(Qt::Key_A) << ctrlAlt << "ѳ";
        QTest::newRow("Ѵ") << int(Qt::Key_B) << (ctrlAlt | shift) << "Ѵ";
        QTest::newRow("titlo") << int(Qt::Key_QuoteLeft) << ctrlAlt << "\u0483";
        QTest::newRow("titlo, Russian layout") << int(u'Ё') << ctrlAlt << "\u0483";
        // Shift turns the backquote into a tilde, so the event carries a different key code, not
        // just one more modifier; the lookup has to find the titlo under both codes.
        QTest::newRow("titlo has no capital: the same, Shift giving ~")
            << int(Qt::Key_AsciiTilde) << (ctrlAlt | shift) << "\u0483";
        // AltGr may arrive as this single modifier with neither Ctrl nor Alt set, and has to count
        // as the pair.
        QTest::newRow("AltGr reported as a group switch")
            << int(Qt::Key_M) << int(Qt::GroupSwitchModifier) << "ѣ";
        QTest::newRow("Ctrl alone") << int(Qt::Key_M) << int(Qt::ControlModifier) << "";
        QTest::newRow("Alt alone") << int(Qt::Key_M) << int(Qt::AltModifier) << "";
        // An additional logo key rules the letter out, so it is not enough that Ctrl and Alt are
        // among the modifiers held.
        QTest::newRow("with the logo key too")
            << int(Qt::Key_M) << (ctrlAlt | int(Qt::MetaModifier)) << "";
        QTest::newRow("a key without a letter") << int(Qt::Key_Q) << ctrlAlt << "";
    }

    void keysInEitherLayout() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, letter);
        LetterTable table;
        table.add(parseLetterTable(shippedTable()).keys);
        // An empty string is the answer for a combination without a letter, which is what the last
        // four rows expect.
        QCOMPARE(table.letterFor(key, Qt::KeyboardModifiers(modifiers)), letter);
    }

    void malformedLines_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("problems"); // "line: what"
        QTest::addColumn<QString>("letters");      // small and capital of the lines taken
        // The mark, the comment and the blank line yield neither keys nor problems. The two
        // remaining lines give ꙑꙐ and ѵѴ, the second after leading blanks and with its letters
        // written as codes.
        QTest::newRow("well formed, with comments, CR LF and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF# мои буквы\r\n\r\nж ꙑ Ꙑ\r\n  \tq U+0475 U+0474\r\n")
            << QStringList{} << "\uA651\uA650\u0475\u0474";
        QTest::newRow("each bad line named, the others taken")
            << QByteArray("ж ꙑ Ꙑ\n"
                          "щщ ѣ\n"
                          "7 ѣ\n"
                          "з\n"
                          "х ѣ Ѣ лишнее\n"
                          "ъ U+D800\n"
                          "ю U+ZZ\n"
                          "ж ѣ\n"
                          "\xD1 ѣ\n"
                          "Б ѣ\n")
            << QStringList{"2: «щщ» — не клавиша: нужна буква русской раскладки или "
                           "латинская буква той же клавиши",
                           "3: «7» — не клавиша: нужна буква русской раскладки или латинская "
                           "буква той же клавиши",
                           "4: после клавиши «з» нет буквы",
                           "5: лишнее в конце: «лишнее»",
                           "6: «U+D800» — не буква и не код вида U+0463",
                           "7: «U+ZZ» — не буква и не код вида U+0463",
                           "8: клавиша «ж» уже названа в строке 1",
                           "9: не текст UTF-8"}
            << "\uA651\uA650ѣѣ";
        // The key is 51 characters long, x and fifty #. The message keeps the first 40, x and 39
        // #, and closes them with an ellipsis.
        QTest::newRow("a long run of junk is named by its start")
            << (QByteArray("x") + QByteArray(50, '#') + " ѣ\n")
            << QStringList{"1: «x" + QString(39, u'#') +
                           "…» — не клавиша: нужна буква русской раскладки или латинская буква "
                           "той же клавиши"}
            << "";
    }

    void malformedLines() {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, problems);
        QFETCH(QString, letters);
        const ParsedLetterTable parsed = parseLetterTable(table);
        QStringList found;
        for (const TableProblem &problem : parsed.problems)
            found << QStringLiteral("%1: %2").arg(problem.line).arg(problem.what);
        // The problems are compared as one list, so their order, their line numbers and the
        // absence of extra ones all count.
        QCOMPARE(found, problems);
        QString taken;
        for (const OldLetterKey &key : parsed.keys)
            taken += key.small + key.capital;
        QCOMPARE(taken, letters);
    }

    void typedLettersAreSavedAsTheirBytes() {
        auto form = showForm(m_folders->programFolder());
        QWidget *pane = form->ui.Memo1;
        // Empties the pane first, so that the saved file holds only what is typed below.
        form->ui.Memo1->clear();
        pane->setFocus();
        typeText(pane, QStringLiteral("в"));
        QTest::keyClick(pane, Qt::Key_M, kCtrlAlt); // ѣ
        // keyClick works out the text of a key from its Qt::Key name, and a Cyrillic code has
        // none. The event is sent with empty text instead, so the letter has to come from the key
        // code and modifiers.
        QTest::sendKeyEvent(QTest::Click, pane, Qt::Key(u'Ь'), QString(),
                            kCtrlAlt | Qt::ShiftModifier);              // Ѣ, Russian layout
        QTest::keyClick(pane, Qt::Key_S, kCtrlAlt);                     // і
        QTest::keyClick(pane, Qt::Key_S, kCtrlAlt | Qt::ShiftModifier); // І
        QTest::keyClick(pane, Qt::Key_A, kCtrlAlt);                     // ѳ
        QTest::keyClick(pane, Qt::Key_A, kCtrlAlt | Qt::ShiftModifier); // Ѳ
        QTest::keyClick(pane, Qt::Key_B, kCtrlAlt);                     // ѵ
        QTest::keyClick(pane, Qt::Key_B, kCtrlAlt | Qt::ShiftModifier); // Ѵ
        QTest::keyClick(pane, Qt::Key_QuoteLeft, kCtrlAlt);             // titlo
        ModalAnswerer answer;
        // The answer is queued before the click because the dialog is modal and holds the click
        // until it closes. The name is given without an extension, and the file is then read as
        // letters.txt.
        answer.fileDialog(m_folders->docs() + "/letters");
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // The whole file is compared, so a byte-order mark or a closing line break would fail too.
        // Each letter takes two UTF-8 bytes: U+0463 is 17 * 64 + 35, giving C0 + 11 = D1 and 80 +
        // 23 = A3 in hexadecimal.
        QCOMPARE(readFile(m_folders->docs() + "/letters.txt"),
                 QByteArray("\xD0\xB2"         // в
                            "\xD1\xA3\xD1\xA2" // ѣ Ѣ
                            "\xD1\x96\xD0\x86" // і І
                            "\xD1\xB3\xD1\xB2" // ѳ Ѳ
                            "\xD1\xB5\xD1\xB4" // ѵ Ѵ
                            "\xD2\x83"));      // U+0483
        // One undo takes back the last letter, as for any typed character run.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        // ѣ was the second of ten characters typed, so its absence shows that the single undo
        // reached back over the keys after it.
        QVERIFY(!form->ui.Memo1->toPlainText().contains(QStringLiteral("ѣ")));
    }

    void userTableExtendsAndItsBadLinesAreNamed() {
        const QString settings = m_folders->path(QStringLiteral("config"));
        // The box shows the path with the system's own separators, so the expected text needs the
        // same form.
        const QString userTable = QDir::toNativeSeparators(settings + "/oldletters.txt");
        // One line of each kind: a key the shipped table lacks, a shipped key given another
        // letter, here of two code points, and a bad line. The comment counts in the numbering,
        // which makes the bad line number 4.
        writeFile(userTable, "# свои\n"
                             "ж ꙑ Ꙑ\n"
                             "ь \u0463\u0308\n"
                             "щщ ѣ\n");
        ModalAnswerer answer;
        answer.messageBox();
        auto form = showFormWithSettings(m_folders->programFolder(), settings);
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        form->activateWindow(); // as the window manager gives it back after the box
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(answer.texts,
                 QStringList{"В таблице старых букв «" + userTable +
                             "» есть ошибки:\nстрока 4: «щщ» — не клавиша: нужна буква русской "
                             "раскладки или латинская буква той же клавиши.\nЭти строки "
                             "пропущены, остальные клавиши работают."});

        QWidget *pane = form->ui.Memo1;
        form->ui.Memo1->clear();
        pane->setFocus();
        // The semicolon key carries ж in the Russian layout; the next event names the same key by
        // its Cyrillic code.
        QTest::keyClick(pane, Qt::Key_Semicolon, kCtrlAlt); // ж: ꙑ, added
        QTest::sendKeyEvent(QTest::Click, pane, Qt::Key(u'Ж'), QString(),
                            kCtrlAlt | Qt::ShiftModifier); // Ꙑ
        QTest::keyClick(pane, Qt::Key_M, kCtrlAlt);        // ь: replaced
        QTest::keyClick(pane, Qt::Key_S, kCtrlAlt);        // ы: shipped
        // The user's table is laid over the shipped one key by key: ж is new, ь gives the user's
        // letter, and ы, which the user's table does not name, still gives і.
        QCOMPARE(form->ui.Memo1->toPlainText(), QStringLiteral("\uA651\uA650\u0463\u0308і"));
    }

    void junkTableNamesTenLinesAndCountsTheRest() {
        // The largest table read: one bad line every two bytes.
        const QString settings = m_folders->path(QStringLiteral("config"));
        const QString userTable = QDir::toNativeSeparators(settings + "/oldletters.txt");
        // 32 * 1024 lines of two bytes make 64 KiB. Ten of the 32768 lines are named, which leaves
        // the 32758 in the expected text.
        writeFile(userTable, QByteArray("7\n").repeated(32 * 1024));
        ModalAnswerer answer;
        answer.messageBox();
        auto form = showFormWithSettings(m_folders->programFolder(), settings);
        QVERIFY(answer.waitDone());
        QStringList expected{"В таблице старых букв «" + userTable + "» есть ошибки:"};
        for (int line = 1; line <= 10; ++line)
            expected << QStringLiteral("строка %1: «7» — не клавиша: нужна буква русской раскладки "
                                       "или латинская буква той же клавиши;")
                            .arg(line);
        expected << "…и ещё 32758 строк."
                 << "Эти строки пропущены, остальные клавиши работают.";
        QCOMPARE(answer.texts, QStringList{expected.join('\n')});
    }

    // The rows go through the Russian plural forms by the number left after ten: 1 and 21 take
    // строка, 4 takes строки, 5 takes строк. 12 also takes строк although it ends in 2, as 11 to
    // 14 are exceptions. With exactly ten bad lines there is no count, and the tenth ends in a
    // full stop.
    void countOfTheLinesLeftUnnamed_data() {
        QTest::addColumn<int>("bad");
        QTest::addColumn<QString>("last"); // the box's line before its closing one
        QTest::newRow("ten: all named") << 10
                                        << "строка 10: «7» — не клавиша: нужна буква русской "
                                           "раскладки или латинская буква той же клавиши.";
        QTest::newRow("one more") << 11 << "…и ещё 1 строка.";
        QTest::newRow("two to four") << 14 << "…и ещё 4 строки.";
        QTest::newRow("five") << 15 << "…и ещё 5 строк.";
        QTest::newRow("eleven to fourteen") << 22 << "…и ещё 12 строк.";
        QTest::newRow("twenty-one") << 31 << "…и ещё 21 строка.";
    }

    void countOfTheLinesLeftUnnamed() {
        QFETCH(int, bad);
        QFETCH(QString, last);
        const ParsedLetterTable table = parseLetterTable(QByteArray("7\n").repeated(bad));
        const QStringList box = tableProblemsText("t", table.problems).split('\n');
        // A heading, at most ten named lines, a count if more are left, and the closing line: 14
        // bad lines give 1 + 10 + 1 + 1 = 13, and 10 give 12.
        QCOMPARE(box.size(), 1 + qMin(bad, 10) + (bad > 10 ? 1 : 0) + 1);
        QCOMPARE(box[box.size() - 2], last);
    }

    void unreadableUserTableKeepsTheShippedKeys() {
        const QString settings = m_folders->path(QStringLiteral("config"));
        // 100 KiB is beyond the 64 KiB of the largest table read, so this file is refused as a
        // whole instead of line by line.
        writeFile(settings + "/oldletters.txt", QByteArray(100 * 1024, 'x'));
        ModalAnswerer answer;
        answer.messageBox();
        auto form = showFormWithSettings(m_folders->programFolder(), settings);
        QVERIFY(answer.waitDone());
        QCOMPARE(answer.texts.size(), 1);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY2(answer.texts[0].contains(QDir::toNativeSeparators(settings + "/oldletters.txt")),
                 qPrintable(answer.texts[0]));
        form->ui.Memo1->clear();
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_M, kCtrlAlt);
        // The refused file takes nothing away: the key of ь still gives its shipped letter.
        QCOMPARE(form->ui.Memo1->toPlainText(), QStringLiteral("ѣ"));
    }

private:
    // Held by the test object, so the folders outlive the forms, which are local to the tests; the
    // next init replaces them.
    std::unique_ptr<WorkFolders> m_folders;
};

// The .moc file is included after this because the class with Q_OBJECT is defined in a source file
// and not in a header.
QUILLORA_TEST_MAIN(OldLettersTest)
#include "tst_oldletters.moc"
