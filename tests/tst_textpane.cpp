// Opening and saving the pane's text, the quick save, and the font-size slider.
#include "app/banner.h"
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

// Takes the second CR LF line of the banner caption. value(1) gives an empty string when there is
// no such line, so a wrong caption fails the comparison instead of reading out of range.
QString bannerTextLine(TForm1 *form) {
    return form->ui.Label1->caption().split(QStringLiteral("\r\n")).value(1);
}

} // namespace

// Works the form the way a user does: real clicks and keys on its widgets, then checks of the
// files, the banner and the Workspace state left behind. Replies to modal windows are queued on a
// ModalAnswerer before the click that opens them.
class TextPaneTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so a file such
    // as a.txt saved by one row is gone from the folders the next row sees.
    void init() {
        m_folders = std::make_unique<WorkFolders>();
        QVERIFY(m_folders->isValid());
    }

    // Fixes the decoding rules: CR and CR LF become LF, malformed UTF-8 turns into question marks,
    // and a NUL ends the text. How many question marks a bad sequence gives is part of the rule,
    // so the rows spell it out.
    void decodeTextFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("line ends LF, CR, CR LF")
            << QByteArray("a\nb\rc\r\nd") << QStringLiteral("a\nb\nc\nd");
        // Only CR followed by LF counts as one break; in the reverse order each character is a
        // break of its own.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringLiteral("a\n\nb");
        QTest::newRow("break at the end") << QByteArray("a\r\n") << QStringLiteral("a\n");
        QTest::newRow("Cyrillic and beyond the BMP")
            << QByteArray("Дата \xF0\x9F\x93\x9C") << QStringLiteral("Дата \U0001F4DC");
        // The literal is split because a hex escape takes in as many hex digits as follow, and the
        // letter a would be read as part of \xBF.
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF"
                                                            "a")
                                              << QStringLiteral("\uFEFFa");
        QTest::newRow("stray continuation bytes") << QByteArray("a\x80\xBF"
                                                                "b")
                                                  << QStringLiteral("a??b");
        // Only the lead byte is replaced; the bracket that stands where a continuation byte was
        // due is still decoded as itself.
        QTest::newRow("lead byte without its follower") << QByteArray("\xD0(") << "?(";
        // E2 82 is a valid start of a three-byte character, so the two bytes together give one
        // question mark. Compare the overlong and surrogate rows, where no valid start exists and
        // each byte gives its own.
        QTest::newRow("three-byte sequence cut short inside")
            << QByteArray("\xE2\x82x") << QStringLiteral("?x");
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QStringLiteral("??");
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("???");
        // F4 may be followed by 80 to 8F at most, so 90 breaks the sequence at once and the four
        // bytes give four question marks.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80"
                                                       "z")
                                         << QStringLiteral("????z");
        // The same E2 82 that gives a question mark in the middle of a text gives nothing when the
        // data ends there.
        QTest::newRow("cut short at the very end is dropped")
            << QByteArray("ab\xE2\x82") << QStringLiteral("ab");
        // Each of the six letters looks like a UTF-8 lead byte followed by something that is no
        // continuation byte, hence six question marks and then the intact full stop.
        QTest::newRow("single-byte code page")
            << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2.") << QStringLiteral("??????.");
        // The length is passed because QByteArray would otherwise stop at the first NUL and the
        // hidden part would never reach the decoder.
        QTest::newRow("NUL ends the text")
            << QByteArray("shown\0hidden\nmore", 18) << QStringLiteral("shown");
        // Here the NUL, not the end of the data, interrupts the sequence, so the lone lead byte is
        // replaced rather than dropped.
        QTest::newRow("sequence cut by NUL") << QByteArray("a\xD0\0b", 4) << QStringLiteral("a?");
    }

    void decodeTextFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The leading colons are needed: inside the class the plain name means this test slot,
        // which hides the global function.
        QCOMPARE(::decodeTextFile(bytes), text);
    }

    // The way back to disk: each LF becomes CR LF and the rest is written as UTF-8. Nothing is
    // added at the end, so a text without a final break is saved without one.
    void encodeTextFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty pane") << QString() << QByteArray();
        QTest::newRow("lines") << QStringLiteral("a\n\nб") << QByteArray("a\r\n\r\nб");
        QTest::newRow("break at the end") << QStringLiteral("a\n") << QByteArray("a\r\n");
        QTest::newRow("no-break space and emoji") << QStringLiteral("1\u00A0000 \U0001F4DC")
                                                  << QByteArray("1\xC2\xA0"
                                                                "000 \xF0\x9F\x93\x9C");
        // Decoding keeps the mark as an ordinary first character and encoding writes it out again,
        // so a file that had one still has it after a save, and none appears in a file that had
        // none.
        QTest::newRow("byte-order mark written back")
            << QStringLiteral("\uFEFFx") << QByteArray("\xEF\xBB\xBFx");
    }

    void encodeTextFile() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(::encodeTextFile(text), bytes);
    }

    // The name picked in the dialog and the name on disk differ, because the save adds .txt
    // without looking at what is already there.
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
        // The name ends in a slash, so repeating it makes four nested folders. Each takes 77 bytes
        // in UTF-8 with its slash, well within the usual limit for one name, while the four
        // together come to 308 and push the whole path past 255.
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
        // The dialog answer points into this folder, which must already exist; for the long row it
        // is four levels deep.
        QVERIFY(QDir().mkpath(QFileInfo(savedPath).path()));
        // Guards the row itself: if the folder name were shortened, the test would still pass
        // without trying a long path.
        if (QByteArray(QTest::currentDataTag()).startsWith("path longer"))
            QVERIFY(savedPath.toUtf8().size() > 255);

        auto form = showForm(programFolder());
        form->ui.Memo1->setPlainText(paneText);
        ModalAnswerer answer;
        // The answer has to be queued first, because the click opens a modal dialog and the checks
        // below expect it to be finished.
        answer.fileDialog(docs() + "/" + chosen);
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.dialogTitles, QStringList{"Save file as"});

        QCOMPARE(readFile(savedPath), bytes);
        // Comparing the whole listing also catches a temporary file left behind or a second file
        // saved under the name without its extension.
        QCOMPARE(filesIn(QFileInfo(savedPath).path()),
                 QStringList{QFileInfo(savedPath).fileName()});
        QCOMPARE(form->Workspace.TextFileName, savedPath);
        // The resume file starts with the path of the saved text, and each of its two lines ends
        // in CR LF.
        QCOMPARE(readFile(resumeFile()), savedPath.toUtf8() + "\r\nвстроенное\r\n");
        QCOMPARE(bannerTextLine(form.get()), " Имя txt-файла: " + savedPath);
        // A completed save leaves Timer1 running at flash level 1. The failure tests below check
        // for a stopped timer to show that the save never got this far.
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Workspace.FlashLevel, 1);
    }

    // Follows one file from the dialog through the pane and back to disk. Mixed line breaks come
    // in and are held as LF, and the quick save writes CR LF throughout, so even the lines nobody
    // touched may change their bytes.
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

        // Typing goes in at the cursor, so it is moved behind the last word first; the expected
        // bytes have the addition after that word.
        form->ui.Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->ui.Memo1, QStringLiteral(" ok"));
        QTest::keyClick(form->ui.Memo1, Qt::Key_Return);
        QTest::keyClicks(form->ui.Memo1, QStringLiteral("more"));
        // A double click on the pane is the quick save: it writes to Workspace.TextFileName and
        // asks for no name, so no further dialog answer is queued.
        doubleClickPane(form.get());

        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF"
                                            "первая\r\nвторая\r\nтретья\r\n"
                                            "четвёртая\r\n\r\nпятая ok\r\nmore"));
        QCOMPARE(filesIn(docs()), QStringList{"b.txt"});
        QCOMPARE(readFile(resumeFile()), path.toUtf8() + "\r\nвстроенное\r\n");
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Workspace.FlashLevel, 1);
    }

    void quickSaveRefused_data() {
        QTest::addColumn<bool>("cancelAfterASave");
        QTest::newRow("right after start") << false;
        QTest::newRow("after a cancelled save") << true;
    }

    // A quick save needs a file name. While TextFileName holds NotSpecifiedMark it must show two
    // messages and leave both the documents and the resume file alone.
    void quickSaveRefused() {
        QFETCH(bool, cancelAfterASave);
        auto form = showForm(programFolder());
        const QString saved = docs() + "/a.txt";
        if (cancelAfterASave) {
            ModalAnswerer answer;
            // Answers are used in the order queued: the first click on Button3 saves a.txt, the
            // second is cancelled. That cancel resets the name to NotSpecifiedMark, although a.txt
            // was saved just before.
            answer.fileDialog(docs() + "/a").cancelFileDialog();
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
            // The banner still names the earlier file, silently.
            QCOMPARE(bannerTextLine(form.get()), " Имя txt-файла: " + saved);
        }
        // Taken after the optional save, since in that row a.txt and the resume file already exist
        // and must stay exactly as they are.
        const QStringList filesBefore = filesIn(docs());
        const QByteArray resumeBefore = readFile(resumeFile());
        // The pane now differs from what a.txt holds, so a quick save that wrongly went to the
        // earlier file would show up in its content.
        form->ui.Memo1->setPlainText(QStringLiteral("changed"));

        ModalAnswerer answer;
        answer.messageBox().messageBox();
        doubleClickPane(form.get());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList({kQuickSaveRefused, kNothingSaved}));
        QCOMPARE(answer.titles, QStringList({"Quillora", "Quillora"}));
        QCOMPARE(filesIn(docs()), filesBefore);
        QCOMPARE(readFile(resumeFile()), resumeBefore);
        if (cancelAfterASave)
            QCOMPARE(readFile(saved), kSampleLine.toUtf8());
    }

    // Cancelling an open differs from cancelling a save: it brings up a message but leaves
    // TextFileName alone, so the next quick save still goes to the earlier file.
    void cancelledOpenKeepsTheName() {
        auto form = showForm(programFolder());
        const QString saved = docs() + "/a.txt";
        ModalAnswerer answer;
        // Three answers for two clicks: the name for the save, the cancel for the open, and the
        // message that follows that cancel.
        answer.fileDialog(docs() + "/a").cancelFileDialog().messageBox();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList{"Файл не был выбран."});
        QCOMPARE(form->Workspace.TextFileName, saved);

        form->ui.Memo1->setPlainText(QStringLiteral("after the cancel"));
        doubleClickPane(form.get());
        QCOMPARE(readFile(saved), QByteArray("after the cancel"));
        QCOMPARE(filesIn(docs()), QStringList{"a.txt"});
    }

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
            // Opening a FIFO for reading normally blocks until some process opens it for writing,
            // and no process does so here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == "device") {
            // This device delivers bytes without end, so reading up to the end of the file would
            // never finish. The path changes, so the expected message has to be built again.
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
        // The pane still shows the line it had at the start, so nothing of the refused file got
        // in.
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
    }

    // The two full-disk rows lie on either side of 16 KiB and must end in the same error. In the
    // last one 8192 of 40000 bytes fit, so the write fails only after it has begun. The room
    // column has no effect when readOnly is set.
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

    void failedSaveKeepsThePreviousFile() {
        QFETCH(bool, readOnly);
        QFETCH(qint64, room);
        QFETCH(qsizetype, length);
        QFETCH(QString, error);
        // A small separate disk makes running out of space repeatable without touching the real
        // one. It has to be mounted, so the test is skipped where that is not possible.
        TinyFilesystem disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString target = disk.filePath("a.txt");
        const QByteArray previous("the previous text\r\n");
        writeFile(target, previous);
        // The earlier text must be in place before the disk is locked or filled, as it could not
        // be written afterwards.
        QVERIFY(readOnly ? disk.makeReadOnly() : disk.fill(room));
        // Listed after the disk was prepared, so whatever filling it left in the folder is part of
        // the comparison.
        const QStringList filesBefore = filesIn(disk.path());

        auto form = showForm(programFolder());
        const QString bannerBefore = form->ui.Label1->caption();
        // An ASCII letter takes one byte in UTF-8, so length is also the number of bytes the save
        // tries to write.
        form->ui.Memo1->setPlainText(QString(length, QLatin1Char('n')));
        ModalAnswerer answer;
        answer.fileDialog(disk.filePath("a")).errorBoxOk();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // Only the first row's message names the path; calling arg on a text without a placeholder
        // would make Qt print a warning.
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

    // Makes only the second step of a save fail. The program folder, which holds the resume file,
    // sits on the small disk, while the text goes to the ordinary documents folder. The text is
    // therefore written, but the banner and the timer, which come later, stay untouched.
    void failedResumeWriteStopsTheSave() {
        QFETCH(bool, readOnly);
        QFETCH(QString, error);
        TinyFilesystem programDisk(128 * 1024);
        if (!programDisk.isMounted())
            QSKIP(qPrintable(programDisk.skipReason()));
        const QString resume = programDisk.filePath("vellodex.ini");
        const QByteArray previous("/old/text.txt\r\n/old/picture.jpg\r\n");
        writeFile(resume, previous);
        QVERIFY(readOnly ? programDisk.makeReadOnly() : programDisk.fill(0));

        auto form = showForm(programDisk.path());
        // The form takes its file name from the first line of the resume file at start, which also
        // proves that the prepared file was read.
        QCOMPARE(form->Workspace.TextFileName, QStringLiteral("/old/text.txt"));
        const QString bannerBefore = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.fileDialog(docs() + "/a").errorBoxOk();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText(error)});

        QCOMPARE(readFile(docs() + "/a.txt"), kSampleLine.toUtf8()); // written before
        QCOMPARE(readFile(resume), previous);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());
    }

    // The new content takes the old file's place: its permissions and owner go with it.
    void saveKeepsModeAndOwner() {
        const QString path = docs() + "/shared.txt";
        const QByteArray system = QFile::encodeName(path);
        writeFile(path, "old");
        QCOMPARE(::chmod(system.constData(), 0640), 0);
        // Giving a file to another user needs root. A file newly created by root would belong to
        // root, so finding 65534 after the save shows that the owner was carried over.
        if (::chown(system.constData(), 65534, 65534) != 0)
            QSKIP("changing a file's owner needs root");
        // Calls the writer directly, without the form, as only the replaced file matters here.
        writeTextFile(path, QStringLiteral("new"));
        // The word struct is required, because the function stat hides the type of the same name.
        struct stat info {};
        QCOMPARE(::stat(system.constData(), &info), 0);
        // st_mode also holds the file type, so the mask leaves just the permission bits to compare
        // with 0640.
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

    // QScrollBar clamps a value to its range, so the font size check also fails if the slider
    // stops short of 8 or 48.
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
    // These helpers stay out of the private slots section, since QtTest would try to run slots as
    // tests. They dereference m_folders and so work only once init has run.
    QString programFolder() const { return m_folders->programFolder(); }
    QString docs() const { return m_folders->docs(); }
    QString resumeFile() const { return m_folders->resumeFile(); }

    // Held by pointer so that init can swap in a new set of folders for each run.
    std::unique_ptr<WorkFolders> m_folders;
};

QUILLORA_TEST_MAIN(TextPaneTest)
#include "tst_textpane.moc"
