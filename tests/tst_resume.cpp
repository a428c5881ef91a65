// The resume file: its reading rules, the restore at start, and a restart after a save.
#include "app/banner.h"
#include "app/resume/resumefolder.h"
#include "app/resume/resumeformat.h"
#include "app/textpane/textfile.h"
#include "platform/fileerrors.h"
#include "platform/messagebox.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"
#include "tinyfs.h"

#include <QDir>
#include <QImage>
#include <QPushButton>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testsupport;

// Checks how two remembered names, a text file and a picture, survive from one start of the
// program to the next. Each test gets fresh folders, prepares a resume file or saves through the
// form, then shows the form and compares the bound names, the pane, the banner and the files on
// disk. A restart is played by letting one form go out of scope and showing another over the same
// program folder. Parsing and the choice of the resume folder are also tested by direct calls.
class ResumeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, and skips the
    // function if a check here fails. Fresh folders per row matter: restoreAtStart makes the same
    // FIFO name in every row, and mkfifo fails on a name that exists.
    void init() {
        m_folders = std::make_unique<WorkFolders>();
        QVERIFY(m_folders->isValid());
    }

    // Each row pairs raw bytes with the two names expected from them. CR LF, a lone LF and a lone
    // CR each end a line, and a line that is missing gives an empty name, not an error.
    void parseResumeFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("as written") << QByteArray("/d/a.txt\r\n/p/1.jpg\r\n")
                                    << QByteArray("/d/a.txt") << QByteArray("/p/1.jpg");
        QTest::newRow("LF only") << QByteArray("/d/a.txt\n/p/1.jpg\n") << QByteArray("/d/a.txt")
                                 << QByteArray("/p/1.jpg");
        QTest::newRow("CR only") << QByteArray("a\rb") << QByteArray("a") << QByteArray("b");
        // LF ends "a", then CR, not being part of a CR LF pair, ends an empty second line. "b" is
        // therefore the third line and is ignored.
        QTest::newRow("LF CR: the second line is empty")
            << QByteArray("a\n\rb\r\n") << QByteArray("a") << QByteArray();
        QTest::newRow("one line") << QByteArray("/d/a.txt\r\n") << QByteArray("/d/a.txt")
                                  << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("empty second line")
            << QByteArray("a\r\n\r\n") << QByteArray("a") << QByteArray();
        // The byte 0x1A ends the reading even inside a line: the first name is what stood before
        // it, and the "b" on the following line never becomes the picture name.
        QTest::newRow("Ctrl-Z ends the file")
            << QByteArray("a\x1A\r\nb\r\n") << QByteArray("a") << QByteArray();
        QTest::newRow("byte-order mark is part of the name")
            << QByteArray("\xEF\xBB\xBF/d/a.txt\r\nx\r\n") << QByteArray("\xEF\xBB\xBF/d/a.txt")
            << QByteArray("x");
        QTest::newRow("a third line is ignored")
            << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a") << QByteArray("b");
        // 10,485,760 bytes without a line end: the name must come back whole, so no fixed line
        // buffer may cut it. The "b" after it has no line end either and still counts as the
        // second line.
        const QByteArray huge(10 * 1024 * 1024, 'x');
        QTest::newRow("a 10 MB first line") << huge + "\r\nb" << huge << QByteArray("b");
    }

    void parseResumeFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, image);
        // The leading :: is needed, because inside the class the test slot of the same name hides
        // the free function.
        const ResumeLines lines = ::parseResumeFile(bytes);
        QCOMPARE(lines.textFileName, text);
        QCOMPARE(lines.imageFileName, image);
    }

    // Names and pane are separate columns because a name stays bound even when its file cannot be
    // read. Only the pane then falls back to the sample line.
    void restoreAtStart_data() {
        // In the resume bytes and the expected names, TEXT stands for an existing text file
        // holding "restored\nline", DOCS for the documents folder.
        QTest::addColumn<QByteArray>("resume");
        QTest::addColumn<QString>("textFileName");
        QTest::addColumn<QString>("imageFileName");
        QTest::addColumn<QString>("pane");
        const QString restored = QStringLiteral("restored\nline");
        QTest::newRow("two lines") << QByteArray("TEXT\r\nDOCS/p.jpg\r\n") << "TEXT"
                                   << "DOCS/p.jpg" << restored;
        QTest::newRow("LF only") << QByteArray("TEXT\nDOCS/p.jpg\n") << "TEXT"
                                 << "DOCS/p.jpg" << restored;
        QTest::newRow("one line") << QByteArray("TEXT\r\n") << "TEXT"
                                  << "" << restored;
        // An empty resume file gives two empty names, not the marks that a start without a
        // readable resume file gives (see resumeFileThatIsNoFile).
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "" << kSampleLine;
        QTest::newRow("files missing")
            << QByteArray("DOCS/gone.txt\r\nDOCS/gone.jpg\r\n") << "DOCS/gone.txt"
            << "DOCS/gone.jpg" << kSampleLine;
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // loader that opened it like an ordinary file would hang the start.
        QTest::newRow("text names a FIFO")
            << QByteArray("DOCS/fifo\r\nвстроенное\r\n") << "DOCS/fifo"
            << "встроенное" << kSampleLine;
        QTest::newRow("text names a folder") << QByteArray("DOCS\r\n") << "DOCS"
                                             << "" << kSampleLine;
        // /dev/zero never reaches an end of file, so a loader that read until the end would not
        // finish.
        QTest::newRow("text names a device") << QByteArray("/dev/zero\r\n") << "/dev/zero"
                                             << "" << kSampleLine;
        // The three bytes EF BB BF decode to the single character U+FEFF, which stays in the name.
        // The name then no longer matches the existing file, so the pane shows the sample line.
        QTest::newRow("byte-order mark before the name")
            << QByteArray("\xEF\xBB\xBFTEXT\r\n") << QStringLiteral("\uFEFFTEXT") << ""
            << kSampleLine;
        // The length 11 is given because the constructor would otherwise stop at the NUL: 4 for
        // TEXT, 1 for the NUL, 4 for ".old", 2 for CR LF. The text file before the NUL does exist,
        // so a name cut there on its way to the system would load it; the sample line shows that
        // this does not happen.
        QTest::newRow("NUL inside the name")
            << QByteArray("TEXT\0.old\r\n", 11) << QStringLiteral("TEXT") + QChar(0) + ".old"
            << "" << kSampleLine;
    }

    void restoreAtStart() {
        QFETCH(QByteArray, resume);
        QFETCH(QString, textFileName);
        QFETCH(QString, imageFileName);
        QFETCH(QString, pane);
        const QString text = docs() + "/restored.txt";
        writeFile(text, "restored\r\nline");
        QCOMPARE(::mkfifo(QFile::encodeName(docs() + "/fifo").constData(), 0644), 0);
        // Takes the name by value, since replace() changes the string in place. The placeholders
        // are replaced in the same order as in the resume bytes below, so both sides name the same
        // paths.
        const auto expand = [&](QString name) {
            return name.replace("TEXT", text).replace("DOCS", docs());
        };
        writeFile(resumeFile(),
                  resume.replace("TEXT", text.toUtf8()).replace("DOCS", docs().toUtf8()));

        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.TextFileName, expand(textFileName));
        QCOMPARE(form->Workspace.ImageFileName, expand(imageFileName));
        // The file was written with CR LF, but the pane gives its text with LF alone:
        // "restored\r\nline" comes back as "restored\nline".
        QCOMPARE(form->ui.Memo1->wholeText(), pane);
        QCOMPARE(form->ui.Label1->caption(),
                 bannerCaption(expand(textFileName), expand(imageFileName)));
        // No row names a picture that exists, so all of them must end with the built-in picture,
        // even where a picture name stays bound.
        QCOMPARE(form->ui.Image1->picture().size(), QSize(2112, 2816)); // the built-in one
    }

    void resumeFileThatIsNoFile_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("folder") << false;
    }

    // A FIFO or a folder in place of the resume file counts as having none: the start neither
    // hangs nor shows an error, and both names get their marks.
    void resumeFileThatIsNoFile() {
        QFETCH(bool, fifo);
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(resumeFile()).constData(), 0644), 0);
        else
            QVERIFY(QDir().mkpath(resumeFile()));
        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->Workspace.ImageFileName, BuiltInImageMark);
        QCOMPARE(form->ui.Label1->caption(), bannerCaption(NotSpecifiedMark, BuiltInImageMark));
    }

    // A name whose file is gone stays bound, so a quick save creates the file again under that
    // name, here with the sample line the pane fell back to.
    void missingTextFileIsRecreatedByQuickSave() {
        const QString gone = docs() + "/moved away.txt";
        writeFile(resumeFile(), gone.toUtf8() + "\r\nвстроенное\r\n");
        auto form = showForm(programFolder());
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        doubleClickPane(form.get());
        QCOMPARE(readFile(gone), kSampleLine.toUtf8());
        QCOMPARE(readFile(resumeFile()), gone.toUtf8() + "\r\nвстроенное\r\n");
        // The timer runs after a completed save. quickSaveOntoWhatIsNoFile checks the opposite
        // after a refused one.
        QVERIFY(form->Timer1->isActive());
    }

    void quickSaveOntoWhatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
        QTest::newRow("socket") << "socket";
    }

    // The resume file's name stays bound whatever it names, as a missing file's would; a quick
    // save writes only a regular file, so a FIFO, a device (a crafted resume file could name a
    // disk), a folder or a socket under that name is refused and stays as it was.
    void quickSaveOntoWhatIsNoFile() {
        // The kind is also the name of the entry made in the documents folder, which the listing
        // at the end relies on.
        QFETCH(QString, kind);
        QString target = docs() + "/" + kind;
        const QByteArray path = QFile::encodeName(target);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        } else if (kind == "device") {
            // A copy of /dev/null in the test's folder, or /dev/null itself without root.
            if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                target = QStringLiteral("/dev/null");
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(target));
        } else {
            // The socket's name stays after its descriptor is closed.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The strict comparison leaves room for the closing zero, which the zeroed structure
            // already supplies. It must come before the memcpy, which would otherwise write past
            // sun_path for a long temporary path.
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(socket >= 0);
            // The result is kept and checked only after the close, because a failing check returns
            // from the function at once and would leave the descriptor open.
            const int bound =
                ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            ::close(socket);
            QCOMPARE(bound, 0);
        }
        struct stat before {};
        // The name is encoded again instead of using path, because the device row may have
        // switched target to /dev/null.
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        const QByteArray resume = target.toUtf8() + "\r\nвстроенное\r\n";
        writeFile(resumeFile(), resume);
        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.TextFileName, target);
        const QString bannerBefore = form->ui.Label1->caption();

        // The answer is queued before the double click, since the box's text is compared right
        // after it with no wait between.
        ModalAnswerer answer;
        answer.errorBoxOk();
        doubleClickPane(form.get());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts,
                 QStringList{platform::errorBoxText(platform::unableToCreateFileText(target))});
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        // The mode holds the file type and permissions, and st_rdev the device number. The same
        // inode shows that the entry was not swapped for a new one, as writing a temporary file
        // and renaming it over the name would do.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_rdev, before.st_rdev);
        QCOMPARE(after.st_ino, before.st_ino);
        const QStringList expected =
            target.startsWith(docs()) ? QStringList{kind} : QStringList(); // nothing left beside
        // QDir::System is needed to list FIFOs, devices and sockets, and Hidden to catch a
        // leftover temporary file whose name starts with a dot. With /dev/null as the target, the
        // folder must be empty.
        QCOMPARE(QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 expected);
        QCOMPARE(readFile(resumeFile()), resume);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());
    }

    // A text too large to edit is refused at start, and the pane is not bound to it: a quick
    // save would otherwise replace it with the sample line.
    void tooLargeTextAtStart() {
        // One byte above the limit, so the check also pins the exact border. The inner block
        // closes the file before the form starts.
        const QString large = docs() + "/huge.log";
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kMaxTextFileBytes + 1)); // sparse: takes no room on disk
        }
        writeFile(resumeFile(), large.toUtf8() + "\r\nвстроенное\r\n");
        // Queued before the form is shown, because the error box comes up during the start itself.
        ModalAnswerer answer;
        answer.errorBoxOk();
        auto form = showForm(programFolder());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(
            answer.texts,
            QStringList{platform::errorBoxText(
                QStringLiteral("Файл \"%1\" слишком велик: открываются тексты не больше 512 МБ")
                    .arg(large))});
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->ui.Label1->caption(), bannerCaption(NotSpecifiedMark, BuiltInImageMark));

        // With no file bound, the double click brings two message boxes, both answered here. The
        // size check then proves that the large file was not replaced, as the sample line would
        // have left only a few bytes.
        answer.messageBox().messageBox();
        doubleClickPane(form.get());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(QFileInfo(large).size(), kMaxTextFileBytes + 1);
    }

    void restartReopensTheText() {
        const QString saved = docs() + "/page.txt";
        {
            auto form = showForm(programFolder());
            form->ui.Memo1->setPlainText(QStringLiteral("первая\nвторая\n"));
            ModalAnswerer answer;
            // The dialog gets the name without an extension and the save adds ".txt", so the
            // resume file must hold the completed name, not the one typed.
            answer.fileDialog(docs() + "/page");
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        QCOMPARE(readFile(resumeFile()), saved.toUtf8() + "\r\nвстроенное\r\n");

        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.TextFileName, saved);
        QCOMPARE(form->Workspace.ImageFileName, BuiltInImageMark);
        // The final line break must survive the save and the load, so the pane is compared with
        // exactly the text set before.
        QCOMPARE(form->ui.Memo1->wholeText(), QStringLiteral("первая\nвторая\n"));
        QCOMPARE(form->ui.Label1->caption(), bannerCaption(saved, BuiltInImageMark));
    }

    // Opening a text does not write the resume file: a restart brings back the last saved one.
    void openingDoesNotMoveTheResumeFile() {
        const QString saved = docs() + "/a.txt";
        const QString opened = docs() + "/b.txt";
        writeFile(opened, "b");
        {
            auto form = showForm(programFolder());
            ModalAnswerer answer;
            // The answers are used in the order queued, so they must match the clicks below:
            // Button3 saves as "a", then Button2 opens b.txt.
            answer.fileDialog(docs() + "/a").fileDialog(opened);
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(form->Workspace.TextFileName, opened);
        }
        QCOMPARE(readFile(resumeFile()), saved.toUtf8() + "\r\nвстроенное\r\n");
        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.TextFileName, saved);
        // The first form started without a resume file, so what it saved to a.txt was the sample
        // line. The "b" of the opened file must not show up here.
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
    }

    void restartReopensThePicture() {
        // The picture loader comes with the scan view; this runs once it is merged.
        const QString picture = docs() + "/скан 1.png";
        // 30 by 20 differs from the built-in picture's 2112 by 2816, so the size alone tells which
        // one is shown after the restart. The Cyrillic letters and the space in the name also have
        // to pass through the resume file unchanged.
        QVERIFY(QImage(QSize(30, 20), QImage::Format_RGB32).save(picture));
        {
            auto form = showForm(programFolder());
            ModalAnswerer answer;
            // The picture is opened before the text is saved, because the resume file is written
            // by the save and takes the picture name bound at that moment.
            answer.fileDialog(picture).fileDialog(docs() + "/page");
            QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
            QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        QCOMPARE(readFile(resumeFile()), (docs() + "/page.txt\r\n" + picture + "\r\n").toUtf8());
        auto form = showForm(programFolder());
        QCOMPARE(form->Workspace.ImageFileName, picture);
        QCOMPARE(form->ui.Image1->picture().size(), QSize(30, 20));
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        QCOMPARE(form->ui.Label1->caption(), bannerCaption(docs() + "/page.txt", picture));
    }

    void resumeFolderOfAWritableProgramFolder() {
        // A portable copy: the resume file stays beside the program, no other folder is made.
        const QString config = m_folders->path("config");
        QCOMPARE(chooseResumeFolder(programFolder(), config), programFolder());
        QVERIFY(!QFileInfo::exists(config));
        // Whatever the choice does to find out that the folder takes files, it must leave nothing
        // behind in it.
        QCOMPARE(filesIn(programFolder()), QStringList());
    }

    void resumeFolderOfAProgramFolderThatTakesNoFiles() {
        // An installed copy: the user's configuration folder, made on the way, and a save there.
        TinyFilesystem disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(disk.makeReadOnly());
        // Two levels deep, so the missing parent folder has to be made as well.
        const QString config = m_folders->path("config/Quillora");
        const QString chosen = chooseResumeFolder(disk.path(), config);
        QCOMPARE(chosen, config);
        QVERIFY(QFileInfo(config).isDir());

        auto form = showForm(chosen);
        ModalAnswerer answer;
        answer.fileDialog(docs() + "/page");
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // The path is spelled out because resumeFile() points into the ordinary program folder,
        // while this form was started on the chosen one.
        QCOMPARE(readFile(config + "/vellodex.ini"),
                 (docs() + "/page.txt\r\n" + BuiltInImageMark + "\r\n").toUtf8());
    }

    void resumeFolderOfAMissingProgramFolder() {
        // Even root cannot make a file below a plain file: the same choice without a mount.
        const QString file = m_folders->path("plain");
        writeFile(file, "x");
        const QString config = m_folders->path("config");
        QCOMPARE(chooseResumeFolder(file + "/bin", config), config);
        // The chosen folder must already exist when the call returns, even though the program
        // folder given does not and cannot.
        QVERIFY(QFileInfo(config).isDir());
    }

private:
    // These helpers read m_folders on every call, so they give the paths of the current row and
    // may be used only after init().
    QString programFolder() const { return m_folders->programFolder(); }
    QString docs() const { return m_folders->docs(); }
    QString resumeFile() const { return m_folders->resumeFile(); }

    // Replaced by each init(). The forms are locals of the tests, so they are gone before the
    // folders they work in are replaced.
    std::unique_ptr<WorkFolders> m_folders;
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it, as the next line does.
QUILLORA_TEST_MAIN(ResumeTest)
#include "tst_resume.moc"
