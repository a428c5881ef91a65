// Opening and saving the pane's text, the quick save, and the font-size slider.
#include "app/banner.h"
#include "app/textpane/markedsource.h"
#include "app/textpane/textcodec.h"
#include "app/textpane/textfile.h"
#include "platform/fileerrors.h"
#include "platform/memoedit.h"
#include "platform/messagebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"
#include "tinyfs.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The second line of the banner's caption. value(1) gives an empty string when there is no such
// line, so a test fails on a comparison and not on an index.
QString bannerTextLine(TForm1 *form) {
    return form->ui.Label1->caption().split(QStringLiteral("\r\n")).value(1);
}

} // namespace

// Tests of the text codec call it directly; the others drive a real form with mouse and keys. A
// modal box blocks the click that opens it, so each test queues its replies in a ModalAnswerer
// first, then clicks, then checks that problems() is empty before it looks at texts, files and
// banner.
class TextPaneTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so each starts with new,
    // empty folders and no row sees files of the one before.
    void init() {
        m_folders = std::make_unique<WorkFolders>();
        QVERIFY(m_folders->isValid());
    }

    // Expected decoding: CR LF, CR and LF each become one LF, a NUL becomes one mark, and each
    // byte that is not part of well-formed UTF-8 becomes a mark of its own. The line number tells
    // where the first replacement was made, counted from 1.
    void decodeTextFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("markedLine"); // the first line with a mark; 0: none
        const QString nul(kNulMark);
        const QString bad(kInvalidByteMark);
        QTest::newRow("empty") << QByteArray() << QString() << qsizetype(0);
        QTest::newRow("line ends LF, CR, CR LF")
            << QByteArray("a\nb\rc\r\nd") << QStringLiteral("a\nb\nc\nd") << qsizetype(0);
        // Only CR followed by LF is a pair. Here the LF ends one line and the CR after it ends
        // another, empty one.
        QTest::newRow("LF CR is two breaks")
            << QByteArray("a\n\rb") << QStringLiteral("a\n\nb") << qsizetype(0);
        QTest::newRow("break at the end")
            << QByteArray("a\r\n") << QStringLiteral("a\n") << qsizetype(0);
        QTest::newRow("Cyrillic and beyond the BMP")
            << QByteArray("Дата \xF0\x9F\x93\x9C") << QStringLiteral("Дата \U0001F4DC")
            << qsizetype(0);
        // The literal is split because a hex escape takes in all hex digits after it: joined, the
        // letter a would become part of the escape. Other rows are split for the same reason.
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF"
                                                            "a")
                                              << QStringLiteral("\uFEFFa") << qsizetype(0);
        // These bytes are the proper UTF-8 of the two marks, U+FFFD and U+2400. Nothing was
        // replaced, so the text shows marks and the line is still 0: looking for marks in the
        // decoded text would not tell a damaged file from this one.
        QTest::newRow("the marks themselves, in the file")
            << QByteArray("\xEF\xBF\xBD\xE2\x90\x80") << bad + nul << qsizetype(0);
        QTest::newRow("stray continuation bytes") << QByteArray("a\x80\xBF"
                                                                "b")
                                                  << "a" + bad + bad + "b" << qsizetype(1);
        // The bracket is no continuation byte, so the lead byte alone is marked and the bracket
        // stays readable.
        QTest::newRow("lead byte without its follower")
            << QByteArray("\xD0(") << bad + "(" << qsizetype(1);
        // Two marks, one for each byte of the broken sequence, not one for the whole.
        QTest::newRow("three-byte sequence cut short inside")
            << QByteArray("\xE2\x82x") << bad + bad + "x" << qsizetype(1);
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << bad + bad << qsizetype(1);
        // U+D800 in three bytes: the pattern is regular, but UTF-8 does not allow surrogates, so
        // all three are marked.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << bad.repeated(3) << qsizetype(1);
        // These four bytes would be U+110000, the first value past the Unicode range.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80"
                                                       "z")
                                         << bad.repeated(4) + "z" << qsizetype(1);
        // No byte follows to show the sequence is broken, yet the tail must not be dropped as
        // unfinished.
        QTest::newRow("cut short at the very end is kept")
            << QByteArray("ab\xE2\x82") << "ab" + bad + bad << qsizetype(1);
        // Each high byte is a lead byte without a continuation byte after it, so all six are
        // marked, and the ASCII full stop survives.
        QTest::newRow("single-byte code page")
            << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2.") << bad.repeated(6) + "." << qsizetype(1);
        // The length is given because QByteArray would otherwise stop at the first NUL. The
        // characters written make 17 bytes; the 18th is the literal's own terminator, which
        // accounts for the mark at the end.
        QTest::newRow("NUL and all after it")
            << QByteArray("shown\0hidden\nmore", 18) << "shown" + nul + "hidden\nmore" + nul
            << qsizetype(1);
        // The NUL ends the unfinished sequence and gets its own mark beside the one for the lead
        // byte.
        QTest::newRow("sequence cut by NUL")
            << QByteArray("a\xD0\0b", 4) << "a" + bad + nul + "b" << qsizetype(1);
        QTest::newRow("first mark on the fourth line, after CR LF, CR and LF")
            << QByteArray("1\r\n2\r3\n4\x80\n\0", 11) << "1\n2\n3\n4" + bad + "\n" + nul
            << qsizetype(4);
    }

    void decodeTextFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(qsizetype, markedLine);
        // The leading :: is needed, since the test method of the same name hides the function
        // under test.
        const DecodedTextFile decoded = ::decodeTextFile(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.firstMarkedLine, markedLine);
    }

    // Encoding is not the exact reverse of decoding: whatever line ends a file had, each break is
    // written as CR LF. A byte-order mark is kept as an ordinary character and so comes back by
    // itself.
    void encodeTextFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty pane") << QString() << QByteArray();
        QTest::newRow("lines") << QStringLiteral("a\n\nб") << QByteArray("a\r\n\r\nб");
        QTest::newRow("break at the end") << QStringLiteral("a\n") << QByteArray("a\r\n");
        // The no-break space must stay two bytes, C2 A0, and not turn into a plain space on the
        // way.
        QTest::newRow("no-break space and emoji") << QStringLiteral("1\u00A0000 \U0001F4DC")
                                                  << QByteArray("1\xC2\xA0"
                                                                "000 \xF0\x9F\x93\x9C");
        QTest::newRow("byte-order mark written back")
            << QStringLiteral("\uFEFFx") << QByteArray("\xEF\xBB\xBFx");
    }

    void encodeTextFile() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(::encodeTextFile(text), bytes);
    }

    // The chosen name is what the dialog returns, the saved one is where the text must land: .txt
    // is added to it without a look at its ending.
    void saveThroughDialog_data() {
        QTest::addColumn<QString>("chosen"); // relative to the documents folder
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("paneText");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("name without extension")
            << "a"
            << "a.txt" << QStringLiteral("строка 1\nline\u00A02\n\nend")
            << QByteArray("строка 1\r\nline\xC2\xA0"
                          "2\r\n\r\nend");
        QTest::newRow(".txt is appended even to .txt") << "page.txt"
                                                       << "page.txt.txt"
                                                       << "x\n"
                                                       << QByteArray("x\r\n");
        QTest::newRow("empty pane") << "пусто"
                                    << "пусто.txt"
                                    << "" << QByteArray();
        // One folder name is 35 Cyrillic letters of two bytes and 6 spaces, 76 bytes; with its
        // slash 77, and four levels give 308. The path thus passes 255 bytes while no single name
        // comes near that length.
        const QString deep =
            QStringLiteral("очень длинное имя папки для проверки пути/").repeated(4);
        QTest::newRow("path longer than 255 bytes") << deep + "a" << deep + "a.txt"
                                                    << "long" << QByteArray("long");
    }

    void saveThroughDialog() {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QFETCH(QString, paneText);
        QFETCH(QByteArray, bytes);
        const QString savedPath = docs() + "/" + saved;
        // The folder is made first because the deep row saves into one that does not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(savedPath).path()));
        if (QByteArray(QTest::currentDataTag()).startsWith("path longer"))
            QVERIFY(savedPath.toUtf8().size() > 255);

        auto form = showForm(programFolder());
        form->ui.Memo1->setPlainText(paneText);
        ModalAnswerer answer;
        // Passes the name without its extension, as a user would type it.
        answer.fileDialog(docs() + "/" + chosen);
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.dialogTitles, QStringList{"Save file as"});

        QCOMPARE(readFile(savedPath), bytes);
        // Being alone in its folder shows that no temporary file stayed behind and that nothing
        // was written under the name without .txt.
        QCOMPARE(filesIn(QFileInfo(savedPath).path()),
                 QStringList{QFileInfo(savedPath).fileName()});
        QCOMPARE(form->Workspace.TextFileName, savedPath);
        // The resume file has two lines ended by CR LF, the path of the text first.
        QCOMPARE(readFile(resumeFile()), savedPath.toUtf8() + "\r\nвстроенное\r\n");
        QCOMPARE(bannerTextLine(form.get()), " Имя txt-файла: " + savedPath);
        // The running timer and the flash level are the signs of a save that went through to its
        // end; the tests of failed saves expect the timer idle.
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Workspace.FlashLevel, 1);
    }

    // The file mixes LF, CR LF, CR and LF CR. The pane shows them all as plain breaks, and the
    // quick save then writes every one as CR LF, including those on lines nobody touched.
    void openThenQuickSave() {
        const QString path = docs() + "/b.txt";
        writeFile(path, "\xEF\xBB\xBF"
                        "первая\nвторая\r\nтретья\rчетвёртая\n\rпятая");
        auto form = showForm(programFolder());
        ModalAnswerer answer;
        answer.fileDialog(path);
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.dialogTitles, QStringList{"Open existing file"});
        QCOMPARE(form->ui.Memo1->wholeText(),
                 QStringLiteral("\uFEFFпервая\nвторая\nтретья\nчетвёртая\n\nпятая"));
        QCOMPARE(form->Workspace.TextFileName, path);
        QCOMPARE(bannerTextLine(form.get()), " Имя txt-файла: " + path);
        QVERIFY(!QFile::exists(resumeFile())); // opening never writes the resume file
        QVERIFY(!form->Timer1->isActive());

        // After loading, the cursor need not be at the end, and typed text goes in where it
        // stands.
        form->ui.Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->ui.Memo1, QStringLiteral(" ok"));
        QTest::keyClick(form->ui.Memo1, Qt::Key_Return);
        QTest::keyClicks(form->ui.Memo1, QStringLiteral("more"));
        // A double click on the pane is the quick save.
        doubleClickPane(form.get());

        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF"
                                            "первая\r\nвторая\r\nтретья\r\n"
                                            "четвёртая\r\n\r\nпятая ok\r\nmore"));
        QCOMPARE(filesIn(docs()), QStringList{"b.txt"});
        QCOMPARE(readFile(resumeFile()), path.toUtf8() + "\r\nвстроенное\r\n");
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Workspace.FlashLevel, 1);
    }

    // A text that is not plain UTF-8 opens whole, its NULs and ill-formed bytes as marks. The
    // saves that would write the marks over those bytes are refused or asked first; a save
    // under another name writes the marks as they stand.
    void openWhatIsNotPlainText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qsizetype>("markedLine"); // named by the box; 0: plain text, no box
        const QString nul(kNulMark);
        const QString bad(kInvalidByteMark);
        // The explicit 16 covers both sides of the NUL: abc, the NUL, def, CR LF, line2, CR LF.
        QTest::newRow("NUL") << QByteArray("abc\0def\r\nline2\r\n", 16)
                             << "abc" + nul + "def\nline2\n"
                             << qsizetype(1);
        QTest::newRow("lone continuation byte")
            << QByteArray("one\r\nt\x80o\r\n") << "one\nt" + bad + "o\n"
            << qsizetype(2);
        QTest::newRow("truncated sequence")
            << QByteArray("a\nb\nc\xE2\x82") << "a\nb\nc" + bad + bad << qsizetype(3);
        QTest::newRow("overlong form")
            << QByteArray("x\xC0\xAFy") << "x" + bad + bad + "y" << qsizetype(1);
        QTest::newRow("encoded lone surrogate")
            << QByteArray("\r\r\xED\xA0\x80") << "\n\n" + bad.repeated(3) << qsizetype(3);
        // This row and the next are plain text: no box may appear, and quick saves go through.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFтекст\r\n")
                                         << QStringLiteral("\uFEFFтекст\n") << qsizetype(0);
        QTest::newRow("CR-only line ends")
            << QByteArray("a\rb\rc") << QStringLiteral("a\nb\nc") << qsizetype(0);
    }

    // Follows one file through the open, both quick saves, a refused overwrite, a save elsewhere
    // and an agreed overwrite. The steps build on each other: the typed + and ! add up, and the
    // guard on page.txt has to last until its bytes are really replaced.
    void openWhatIsNotPlainText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(qsizetype, markedLine);
        const bool marked = markedLine != 0;
        const QString path = docs() + "/page.txt";
        const QString other = docs() + "/other.txt";
        const QByteArray saved = ::encodeTextFile(shown); // the marks as UTF-8
        writeFile(path, bytes);
        auto form = showForm(programFolder());

        ModalAnswerer opening;
        opening.fileDialog(path);
        // The box is queued for marked rows alone.
        if (marked)
            opening.messageBox();
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY(opening.waitDone());
        QVERIFY2(opening.problems().isEmpty(), qPrintable(opening.problems()));
        QCOMPARE(form->ui.Memo1->wholeText(), shown);
        QCOMPARE(opening.texts,
                 marked ? QStringList{markedTextNotice(path, markedLine)} : QStringList());
        // The comparison above uses the program's own text builder on both sides, so the line
        // number is looked for here separately.
        QVERIFY(!marked ||
                opening.texts.value(0).contains(QStringLiteral("в строке %1").arg(markedLine)));

        // The quick save and Ctrl+S.
        for (const bool byKey : {false, true}) {
            // With plain text both rounds write, the second over the result of the first with the
            // same bytes.
            ModalAnswerer answer;
            if (marked)
                answer.messageBox();
            if (byKey)
                QTest::keyClick(form->ui.Memo1, Qt::Key_S, Qt::ControlModifier);
            else
                doubleClickPane(form.get());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts,
                     marked ? QStringList{markedQuickSaveRefusal(path)} : QStringList());
            // For a marked text the original bytes must be untouched. A plain one is rewritten
            // with CR LF, so the CR-only file does change on disk.
            QCOMPARE(readFile(path), marked ? bytes : saved);
        }
        // The steps below concern overwriting marked bytes, which plain text does not have.
        if (!marked)
            return;

        // Through the dialog onto the same file: asked, and "no" writes nothing.
        {
            ModalAnswerer answer;
            // The dialog gets page, and the added .txt makes it the very file that was opened. The
            // question must be asked of the final path, not of the name as typed.
            answer.fileDialog(docs() + "/page").pressButton(QStringLiteral("Нет"));
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList{markedOverwriteQuestion(path)});
            QCOMPARE(readFile(path), bytes);
            QCOMPARE(filesIn(docs()), QStringList{"page.txt"});
            QVERIFY(!QFile::exists(resumeFile()));
        }
        // Under another name: the marks as they stand, and that file then takes quick saves.
        {
            ModalAnswerer answer;
            answer.fileDialog(docs() + "/other");
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList());
            QCOMPARE(readFile(other), saved);
            QCOMPARE(readFile(path), bytes);
            // The pane still holds the marks, yet this quick save is not refused: the guard
            // belongs to the file whose bytes were replaced in the pane, not to marks in the text.
            form->ui.Memo1->moveCursor(QTextCursor::End);
            QTest::keyClicks(form->ui.Memo1, QStringLiteral("+"));
            doubleClickPane(form.get());
            QCOMPARE(readFile(other), ::encodeTextFile(shown + "+"));
        }
        // Onto the first file again, and "yes": the marks replace its bytes.
        {
            // The pane has been saved as other.txt in the meantime, but page.txt still holds its
            // original bytes, so the question must come again.
            ModalAnswerer answer;
            answer.fileDialog(docs() + "/page").pressButton(QStringLiteral("Да"));
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList{markedOverwriteQuestion(path)});
            // The + typed for other.txt is in the pane and therefore goes into this file as well.
            QCOMPARE(readFile(path), ::encodeTextFile(shown + "+"));
            QCOMPARE(form->Workspace.TextFileName, path);
        }
        // The file now holds what the pane shows: quick saves go through again.
        form->ui.Memo1->moveCursor(QTextCursor::End); // the double-click selected a word
        QTest::keyClicks(form->ui.Memo1, QStringLiteral("!"));
        doubleClickPane(form.get());
        QCOMPARE(readFile(path), ::encodeTextFile(shown + "+!"));
        QCOMPARE(filesIn(docs()), QStringList({"other.txt", "page.txt"}));
    }

    // The start reopens the text of the resume file the same way, and guards it the same way.
    void notPlainTextAtStart() {
        const QString path = docs() + "/page.txt";
        const QByteArray bytes("ok\r\n\xFF\0tail", 10);
        writeFile(path, bytes);
        // Has to be written before the form is made, which reads it at start.
        writeFile(resumeFile(), path.toUtf8() + "\r\n\r\n");
        ModalAnswerer answer;
        // Queued before the form for the same reason: the box belongs to the start.
        answer.messageBox();
        auto form = showForm(programFolder());
        QVERIFY(answer.waitDone());
        QCOMPARE(form->ui.Memo1->wholeText(),
                 "ok\n" + QString(kInvalidByteMark) + QString(kNulMark) + "tail");
        QCOMPARE(answer.texts, QStringList{markedTextNotice(path, 2)});

        ModalAnswerer refusal;
        refusal.messageBox();
        doubleClickPane(form.get());
        QVERIFY2(refusal.problems().isEmpty(), qPrintable(refusal.problems()));
        QCOMPARE(refusal.texts, QStringList{markedQuickSaveRefusal(path)});
        QCOMPARE(readFile(path), bytes);
    }

    // A quick save has no target in two situations: no file was named yet, or a cancelled save
    // dialog has cleared the name.
    void quickSaveRefused_data() {
        QTest::addColumn<bool>("cancelAfterASave");
        QTest::newRow("right after start") << false;
        QTest::newRow("after a cancelled save") << true;
    }

    void quickSaveRefused() {
        QFETCH(bool, cancelAfterASave);
        auto form = showForm(programFolder());
        const QString saved = docs() + "/a.txt";
        if (cancelAfterASave) {
            ModalAnswerer answer;
            // The first click saves to a.txt, the second cancels. Cancelling a save resets the
            // name, while cancelling an open keeps it, as cancelledOpenKeepsTheName shows.
            answer.fileDialog(docs() + "/a").cancelFileDialog();
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
            // The banner still names the earlier file, silently.
            QCOMPARE(bannerTextLine(form.get()), " Имя txt-файла: " + saved);
        }
        // Taken after the setup, so the comparison covers the refused quick save and not the save
        // before it. In the row without a save both are simply what a fresh start leaves.
        const QStringList filesBefore = filesIn(docs());
        const QByteArray resumeBefore = readFile(resumeFile());
        // Makes the pane differ from the saved file, so that a stray write could be seen.
        form->ui.Memo1->setPlainText(QStringLiteral("changed"));

        ModalAnswerer answer;
        // Two boxes come one after the other, the refusal and then the notice that nothing was
        // saved.
        answer.messageBox().messageBox();
        doubleClickPane(form.get());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList({kQuickSaveRefused, kNothingSaved}));
        QCOMPARE(answer.titles, QStringList({"Quillora", "Quillora"}));
        QCOMPARE(filesIn(docs()), filesBefore);
        QCOMPARE(readFile(resumeFile()), resumeBefore);
        // a.txt keeps the sample line of the first save; the word "changed" must not reach it,
        // although the banner still names that file.
        if (cancelAfterASave)
            QCOMPARE(readFile(saved), kSampleLine.toUtf8());
    }

    void cancelledOpenKeepsTheName() {
        auto form = showForm(programFolder());
        const QString saved = docs() + "/a.txt";
        ModalAnswerer answer;
        // Queued in the order they will be met: the save dialog of the first click, then the
        // cancelled open dialog and its box.
        answer.fileDialog(docs() + "/a").cancelFileDialog().messageBox();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList{"Файл не был выбран."});
        QCOMPARE(form->Workspace.TextFileName, saved);

        // The quick save proves that the name was kept in working order, not just still stored.
        form->ui.Memo1->setPlainText(QStringLiteral("after the cancel"));
        doubleClickPane(form.get());
        QCOMPARE(readFile(saved), QByteArray("after the cancel"));
        QCOMPARE(filesIn(docs()), QStringList{"a.txt"});
    }

    // The row for a missing file has no branch in the test: its path is simply not created.
    void openRefusesWhatCannotBeEdited_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("too large") << "large";
    }

    // None of these may hang or eat memory; the pane and its file name stay as they were, so a
    // quick save cannot write over the file that was refused.
    void openRefusesWhatCannotBeEdited() {
        QFETCH(QString, kind);
        QString path = docs() + "/" + kind;
        QString message = platform::unableToOpenFileText(path);
        if (kind == "fifo") {
            // Opening a FIFO for reading waits until someone writes to it, so a plain open would
            // hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == "device") {
            // Reading this device has no end. The message is built again because it quotes the
            // path.
            path = QStringLiteral("/dev/zero");
            message = platform::unableToOpenFileText(path);
        } else if (kind == "large") {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly));
            // One byte over the limit, the smallest size that must be refused.
            QVERIFY(large.resize(kMaxTextFileBytes + 1)); // sparse: takes no room on disk
            message =
                QStringLiteral("Файл \"%1\" слишком велик: открываются тексты не больше 512 МБ")
                    .arg(path);
        }
        auto form = showForm(programFolder());
        const QString bannerBefore = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.fileDialog(path).errorBoxOk();
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText(message)});
        // The sample line is still in the pane and no file is named, so a quick save has no target
        // at all.
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
    }

    // The rows fail at different moments: the first when the file is created, the others while it
    // is written. In the last, 8192 of 40000 bytes find room, so the failure comes after part of
    // the text could have reached the disk.
    void failedSaveKeepsThePreviousFile_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<qint64>("room");      // bytes left free on the full disk
        QTest::addColumn<qsizetype>("length"); // of the new text
        QTest::addColumn<QString>("error");    // %1: the path
        QTest::newRow("folder without write permission")
            << true << qint64(0) << qsizetype(100) << "Unable to create file \"%1\"";
        QTest::newRow("full disk, text under 16 KiB")
            << false << qint64(0) << qsizetype(1000) << "Stream write error";
        QTest::newRow("full disk, text over 16 KiB, part of it fits")
            << false << qint64(8192) << qsizetype(40000) << "Stream write error";
    }

    // Works on a tiny filesystem of its own, which can be filled or made read-only without
    // touching the rest of the machine.
    void failedSaveKeepsThePreviousFile() {
        QFETCH(bool, readOnly);
        QFETCH(qint64, room);
        QFETCH(qsizetype, length);
        QFETCH(QString, error);
        TinyFilesystem disk(256 * 1024);
        // Where such a filesystem cannot be mounted, the test is skipped with the reason and not
        // counted as failed.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString target = disk.filePath("a.txt");
        const QByteArray previous("the previous text\r\n");
        writeFile(target, previous);
        // The previous file has to be written before this, as afterwards there is no permission or
        // no room for it.
        QVERIFY(readOnly ? disk.makeReadOnly() : disk.fill(room));
        const QStringList filesBefore = filesIn(disk.path());

        auto form = showForm(programFolder());
        const QString bannerBefore = form->ui.Label1->caption();
        // One ASCII letter repeated, without line breaks, so the length in characters is also the
        // size in bytes on disk.
        form->ui.Memo1->setPlainText(QString(length, QLatin1Char('n')));
        ModalAnswerer answer;
        answer.fileDialog(disk.filePath("a")).errorBoxOk();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // The stream error names no file, and QString::arg warns when there is no marker to
        // replace.
        const QString message = error.contains("%1") ? error.arg(target) : error;
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText(message)});

        QCOMPARE(readFile(target), previous);
        QCOMPARE(filesIn(disk.path()), filesBefore); // no half-written leftovers
        // The later steps did not run; the name is kept, so a quick save retries it.
        QVERIFY(!QFile::exists(resumeFile()));
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->Workspace.TextFileName, target);
    }

    void failedResumeWriteStopsTheSave_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("error");
        QTest::newRow("program folder without write permission") << true << "Access denied";
        QTest::newRow("program folder on a full disk") << false << "Disk Full";
    }

    // Shows the order of a save: the text file first, then the resume file, and after that the
    // banner and the flash. A failure in the second step leaves the first done and stops the rest.
    void failedResumeWriteStopsTheSave() {
        QFETCH(bool, readOnly);
        QFETCH(QString, error);
        // Holds the program folder alone. The documents stay on the ordinary disk, so the text can
        // be saved and just the resume file fails.
        TinyFilesystem programDisk(128 * 1024);
        if (!programDisk.isMounted())
            QSKIP(qPrintable(programDisk.skipReason()));
        const QString resume = programDisk.filePath("vellodex.ini");
        const QByteArray previous("/old/text.txt\r\n/old/picture.jpg\r\n");
        writeFile(resume, previous);
        QVERIFY(readOnly ? programDisk.makeReadOnly() : programDisk.fill(0));

        auto form = showForm(programDisk.path());
        // Shows that the old resume file was read at start; the name is taken from it although the
        // test creates no such text.
        QCOMPARE(form->Workspace.TextFileName, QStringLiteral("/old/text.txt"));
        const QString bannerBefore = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.fileDialog(docs() + "/a").errorBoxOk();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText(error)});

        QCOMPARE(readFile(docs() + "/a.txt"), kSampleLine.toUtf8()); // written before
        // The old resume file must be whole, not emptied or cut by the failed write.
        QCOMPARE(readFile(resume), previous);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());
    }

    // The new content takes the old file's place: its permissions and owner go with it.
    void saveKeepsModeAndOwner() {
        // Calls writeTextFile directly, since the rule concerns the file and needs no form.
        const QString path = docs() + "/shared.txt";
        const QByteArray system = QFile::encodeName(path);
        writeFile(path, "old");
        QCOMPARE(::chmod(system.constData(), 0640), 0);
        // Giving a file to another owner takes root rights, so an ordinary user skips the rest.
        if (::chown(system.constData(), 65534, 65534) != 0)
            QSKIP("changing a file's owner needs root");
        writeTextFile(path, QStringLiteral("new"));
        struct stat info {};
        QCOMPARE(::stat(system.constData(), &info), 0);
        // st_mode also carries the file type; the mask leaves the permission bits with setuid,
        // setgid and sticky.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(info.st_uid, uid_t(65534));
        QCOMPARE(info.st_gid, gid_t(65534));
        QCOMPARE(readFile(path), QByteArray("new"));
    }

    void fontSlider_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("largest") << 48;
        QTest::newRow("smallest") << 8;
    }

    // A scroll bar limits a set value to its range, so the size check also shows that 8 and 48
    // points are both within it.
    void fontSlider() {
        QFETCH(int, points);
        auto form = showForm(programFolder());
        const QRect paneBefore = form->ui.Memo1->geometry();
        form->ui.ScrollBar2->setValue(points);
        QCOMPARE(form->ui.Memo1->font().pointSize(), points);
        QVERIFY(form->ui.Memo1->font().bold());
        QCOMPARE(form->ui.Memo1->geometry(), paneBefore); // the pane does not grow
    }

private:
    QString programFolder() const { return m_folders->programFolder(); }
    QString docs() const { return m_folders->docs(); }
    QString resumeFile() const { return m_folders->resumeFile(); }

    // Set by init, so the three helpers above may be used from a test body but not earlier.
    // Replacing it gives the next row other folders.
    std::unique_ptr<WorkFolders> m_folders;
};

// The .moc include after it is needed because a class with Q_OBJECT is defined in a .cpp file and
// not in a header.
QUILLORA_TEST_MAIN(TextPaneTest)
#include "tst_textpane.moc"
