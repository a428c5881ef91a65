// The recovery copy of unsaved text: taken while typing, kept at close, offered at the next
// start, never in the way (no box from a failing copy, nothing asked after a save).
#include "app/banner.h"
#include "app/recovery/panesnapshot.h"
#include "app/recovery/recoverykeeper.h"
#include "app/recovery/recoverystore.h"
#include "app/recovery/textrecovery.h"
#include "app/textpane/textcodec.h"
#include "platform/fileerrors.h"
#include "platform/handlerguard.h"
#include "platform/ownerlock.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"
#include "tinyfs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace testsupport;

namespace {

const QByteArray kPageBytes = QByteArray("Первая строка страницы\r\nвторая");
const QString kPageText = QStringLiteral("Первая строка страницы\nвторая");
const QString kTyped = QStringLiteral("typed before the end, never saved");
const QString kRestore = QStringLiteral("Восстановить");
const QString kDiscard = QStringLiteral("Отбросить");
const QString kSaveFirst = QStringLiteral("Сохранить…");
const QString kCloseWithoutSaving = QStringLiteral("Закрыть без сохранения");

// Types at the end of the pane, as the user goes on transcribing (QTest types ASCII only; the
// page's Cyrillic comes from the file).
void typeAtEnd(TForm1 *form, const QString &text) {
    form->ui.Memo1->setFocus();
    form->ui.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(form->ui.Memo1, Qt::Key_Return);
    QTest::keyClicks(form->ui.Memo1, text);
}

} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folders = std::make_unique<WorkFolders>();
        QVERIFY(m_folders->isValid());
        writeFile(page(), kPageBytes);
        writeFile(m_folders->resumeFile(), page().toUtf8() + "\r\nвстроенное\r\n");
    }

    // A child types and is killed 3 s after its last key: the next start offers exactly that
    // text; Enter restores it, bound to the same file, which is still as it was.
    void killedAfterTyping() {
        const QString childRoot = qEnvironmentVariable("QUILLORA_RECOVERY_CHILD");
        if (!childRoot.isEmpty()) {
            auto form = showForm(childRoot + "/program", childRoot + "/recovery");
            typeAtEnd(form.get(), kTyped);
            std::puts("typed");
            std::fflush(stdout);
            QTest::qWait(600000);
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUILLORA_RECOVERY_CHILD", m_folders->path(""));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"killedAfterTyping"});
        QVERIFY(child.waitForStarted());
        while (!child.readAllStandardOutput().contains("typed"))
            QVERIFY2(child.waitForReadyRead(60000), "the child never typed");
        QTest::qWait(3000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        ModalAnswerer answer;
        answer.messageBox(); // Enter: the default button restores
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.titles, QStringList{"Quillora"});
        QVERIFY2(answer.texts[0].startsWith("Найден несохранённый текст") &&
                     answer.texts[0].contains(page()),
                 qPrintable(answer.texts[0]));
        QCOMPARE(form->ui.Memo1->wholeText(), kPageText + "\n" + kTyped);
        QCOMPARE(form->Workspace.TextFileName, page());
        QCOMPARE(form->ui.Label1->caption(), bannerCaption(page(), BuiltInImageMark));
        QCOMPARE(readFile(page()), kPageBytes);
        QCOMPARE(readFile(m_folders->resumeFile()), page().toUtf8() + "\r\nвстроенное\r\n");
    }

    void closedWindowIsOffered_data() {
        QTest::addColumn<bool>("bound");
        QTest::newRow("bound to a text file") << true;
        QTest::newRow("never saved") << false;
    }

    // Closing asks nothing and keeps the text; the next start offers it, names the file (or
    // that there is none) and the time; restored, it stays unsaved and is offered again.
    void closedWindowIsOffered() {
        QFETCH(bool, bound);
        if (!bound)
            QVERIFY(QFile::remove(m_folders->resumeFile()));
        const QString expected = (bound ? kPageText : kSampleLine) + "\n" + kTyped;
        {
            auto form = showForm(m_folders->programFolder(), recoveryFolder());
            typeAtEnd(form.get(), kTyped);
            QVERIFY(form->close());
            QCOMPARE(readFile(store().copyPath()), encodeTextFile(expected)); // at once
        }
        for (int start = 0; start < 2; ++start) {
            ModalAnswerer answer;
            answer.pressButton(kRestore);
            auto form = showForm(m_folders->programFolder(), recoveryFolder());
            QVERIFY(answer.waitDone());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            const QString text = answer.texts.value(0);
            QVERIFY2(bound ? text.contains(page()) : text.contains("не указан"), qPrintable(text));
            QVERIFY2(text.contains(QDateTime::currentDateTime().toString("dd.MM.yyyy")),
                     qPrintable(text));
            QCOMPARE(form->ui.Memo1->wholeText(), expected);
            QCOMPARE(form->Workspace.TextFileName, bound ? page() : NotSpecifiedMark);
            QCOMPARE(readFile(page()), kPageBytes);
            QVERIFY(form->close());
        }
    }

    void savedTextAsksNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("quick save") << "quick save";
        QTest::newRow("dialog save") << "dialog save";
        QTest::newRow("another text opened") << "open";
        QTest::newRow("typed back to the saved text") << "undo";
    }

    // Once the pane equals what was last loaded or saved, the copy goes and the next start
    // asks nothing.
    void savedTextAsksNothing() {
        QFETCH(QString, how);
        {
            auto form = showForm(m_folders->programFolder(), recoveryFolder());
            form->Recovery->keeper().delay()->setInterval(50);
            typeAtEnd(form.get(), kTyped);
            QTRY_VERIFY(QFile::exists(store().copyPath()));
            ModalAnswerer answer;
            if (how == "quick save") {
                doubleClickPane(form.get());
            } else if (how == "dialog save") {
                answer.fileDialog(m_folders->docs() + "/saved");
                QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
            } else if (how == "open") {
                writeFile(m_folders->docs() + "/other.txt", "другой текст");
                answer.fileDialog(m_folders->docs() + "/other.txt");
                QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
            } else {
                for (int i = 0; i < kTyped.size() + 1; ++i)
                    QTest::keyClick(form->ui.Memo1, Qt::Key_Backspace);
                QCOMPARE(form->ui.Memo1->wholeText(), kPageText);
            }
            QVERIFY(answer.waitDone());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QTRY_VERIFY(!QFile::exists(store().copyPath()));
            QVERIFY(form->close());
        }
        QVERIFY(!QFile::exists(store().copyPath()));
        ModalAnswerer answer; // answers nothing: any box is a failure
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        QTest::qWait(300);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Discard: the pane keeps the file's text, the next start asks nothing, and the copy lies
    // aside, beside the ones discarded before.
    void discardKeepsTheCopyAside() {
        QList<QByteArray> discarded;
        for (const QString &typed : {QStringLiteral("first"), QStringLiteral("second")}) {
            {
                auto form = showForm(m_folders->programFolder(), recoveryFolder());
                typeAtEnd(form.get(), typed);
                QVERIFY(form->close());
            }
            ModalAnswerer answer;
            answer.pressButton(kDiscard);
            auto form = showForm(m_folders->programFolder(), recoveryFolder());
            QVERIFY(answer.waitDone());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(form->ui.Memo1->wholeText(), kPageText);
            QCOMPARE(form->Workspace.TextFileName, page());
            QVERIFY(!QFile::exists(store().copyPath()));
            discarded.append(page().toUtf8() + " " + encodeTextFile(kPageText + "\n" + typed));
            QCOMPARE(setAsideOnDisk(), sorted(discarded));
            QVERIFY(form->close());
        }
        ModalAnswerer answer;
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        QTest::qWait(300);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    void everySetAsideIsKept_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("two opens in a row") << "opens";
        QTest::newRow("two windows") << "windows";
        QTest::newRow("two left-overs discarded at one start") << "left-overs";
    }

    // Each copy set aside gets a file of its own with its info, also within one second and one
    // slot: none is renamed over another.
    void everySetAsideIsKept() {
        QFETCH(QString, how);
        const QString first = m_folders->docs() + "/first.txt";
        const QString second = m_folders->docs() + "/second.txt";
        writeFile(first, "первый");
        writeFile(second, "второй");
        const auto openText = [](TForm1 *form, const QString &path) {
            ModalAnswerer answer;
            answer.fileDialog(path);
            QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
            QVERIFY(answer.waitDone());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        };
        QList<QByteArray> expected;
        if (how == "opens") {
            auto form = showForm(m_folders->programFolder(), recoveryFolder());
            typeAtEnd(form.get(), "A");
            openText(form.get(), first);
            typeAtEnd(form.get(), "B");
            openText(form.get(), second);
            expected = {page().toUtf8() + " " + encodeTextFile(kPageText + "\nA"),
                        first.toUtf8() + " " + encodeTextFile("первый\nB")};
        } else {
            auto one = showForm(m_folders->programFolder(), recoveryFolder());
            auto two = showForm(m_folders->programFolder(), recoveryFolder());
            typeAtEnd(one.get(), "one");
            typeAtEnd(two.get(), "two");
            if (how == "windows") {
                openText(one.get(), first);
                openText(two.get(), second);
            } else {
                one->Recovery->keeper().keepNow();
                two->Recovery->keeper().keepNow();
                one.reset(); // gone without closing, as killed: the copies stay
                two.reset();
                ModalAnswerer answer;
                answer.pressButton(kDiscard).pressButton(kDiscard);
                auto next = showForm(m_folders->programFolder(), recoveryFolder());
                QVERIFY(answer.waitDone());
                QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            }
            expected = {page().toUtf8() + " " + encodeTextFile(kPageText + "\none"),
                        page().toUtf8() + " " + encodeTextFile(kPageText + "\ntwo")};
        }
        QCOMPARE(setAsideOnDisk(), sorted(expected));
    }

    // A copy set aside more than thirty days ago goes at the next start, with its info; newer
    // ones and the single discarded copy of older versions stay.
    void setAsideCopiesGoAfterThirtyDays() {
        const QDateTime now = QDateTime::currentDateTime();
        const RecoveryStore slot(recoveryFolder(), 3);
        QStringList setAside;
        for (const int daysAgo : {31, 29}) {
            writeFile(slot.copyPath(), QByteArray::number(daysAgo));
            writeFile(slot.infoPath(), formatRecoveryInfo(page(), now));
            setAside.append(slot.setAside(now.addDays(-daysAgo)));
        }
        const QString older = recoveryFolder() + "/discarded.txt";
        writeFile(older, "an older version's");
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        QCOMPARE(RecoveryStore::setAsideCopies(recoveryFolder()), QStringList{setAside[1]});
        QVERIFY(!QFile::exists(RecoveryStore::infoPathOf(setAside[0])));
        QCOMPARE(readFile(setAside[1]), QByteArray("29"));
        QVERIFY(QFile::exists(RecoveryStore::infoPathOf(setAside[1])));
        QCOMPARE(readFile(older), QByteArray("an older version's"));
    }

    void closingWithoutACopyAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << "save" << true << true;
        QTest::newRow("save cancelled") << "save cancelled" << false << false;
        QTest::newRow("close without saving") << "close" << true << false;
        QTest::newRow("Enter goes back") << "Enter" << false << false;
        QTest::newRow("Escape goes back") << "Escape" << false << false;
    }

    // Where no copy can be kept (the data folder would lie under a file), closing with unsaved
    // text asks, and each answer does what it says; the bound file is never written unasked.
    void closingWithoutACopyAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        auto form = showForm(m_folders->programFolder(), page() + "/recovery");
        typeAtEnd(form.get(), kTyped);
        const QString unsaved = form->ui.Memo1->wholeText();
        const QString savedAs = m_folders->docs() + "/kept";
        ModalAnswerer answers;
        if (answer == "save")
            answers.pressButton(kSaveFirst).fileDialog(savedAs);
        else if (answer == "save cancelled")
            answers.pressButton(kSaveFirst).cancelFileDialog();
        else if (answer == "close")
            answers.pressButton(kCloseWithoutSaving);
        else if (answer == "Enter")
            answers.messageBox();
        else
            answers.queue("box <- Escape", [&](QWidget *box) {
                answers.texts << qobject_cast<QMessageBox *>(box)->text();
                QTest::keyClick(box, Qt::Key_Escape);
            });
        QCOMPARE(form->close(), closes);
        QVERIFY(answers.waitDone());
        QVERIFY2(answers.problems().isEmpty(), qPrintable(answers.problems()));
        QVERIFY2(answers.texts.value(0).startsWith(
                     "Несохранённый текст не удалось сохранить в резервную копию: Unable to "
                     "create file"),
                 qPrintable(answers.texts.value(0)));
        QCOMPARE(form->ui.Memo1->wholeText(), unsaved);
        QCOMPARE(readFile(page()), kPageBytes);
        QCOMPARE(readFile(savedAs + ".txt"),
                 saved ? encodeTextFile(unsaved) : QByteArray("<missing>"));
        QCOMPARE(form->Workspace.TextFileName, saved ? savedAs + ".txt" : page());
        if (closes)
            return;
        // Gone back: the next close asks again.
        ModalAnswerer again;
        again.pressButton(kCloseWithoutSaving);
        QVERIFY(form->close());
        QVERIFY(again.waitDone());
    }

    void leftOverCopyOwnedByItsLock_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("its id now a living process's, its lock free") << false;
        QTest::newRow("its id a gone process's, its lock held") << true;
    }

    // Whether a copy's window lives is told by its lock, never by the process id in the lock
    // file: ids are reused (the test's own id stands for a reused one).
    void leftOverCopyOwnedByItsLock() {
        QFETCH(bool, held);
        writeFile(store().copyPath(), encodeTextFile(kTyped));
        writeFile(store().infoPath(), formatRecoveryInfo(page(), QDateTime::currentDateTimeUtc()));
        qint64 id = QCoreApplication::applicationPid();
        if (held) {
            QProcess gone;
            gone.start("true");
            QVERIFY(gone.waitForStarted());
            id = gone.processId();
            QVERIFY(gone.waitForFinished());
        }
        std::unique_ptr<platform::OwnerLock> owner;
        if (held) {
            owner = std::make_unique<platform::OwnerLock>(store().lockPath());
            QCOMPARE(owner->state(), platform::OwnerLock::State::Held);
        }
        // As an id-based lock file reads: the id, the program, the machine.
        writeFile(store().lockPath(),
                  QByteArray::number(id) + "\n" +
                      QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() +
                      "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        ModalAnswerer answer;
        if (!held)
            answer.messageBox(); // restores
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        if (held)
            QTest::qWait(300);
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(form->ui.Memo1->wholeText(), held ? kPageText : kTyped);
        QCOMPARE(form->Recovery->keeper().store().slot(), held ? 2 : 1);
        QCOMPARE(readFile(store().copyPath()), encodeTextFile(kTyped));
    }

    void unwritableRecoveryFolder_data() {
        QTest::addColumn<bool>("full"); // else read-only
        QTest::newRow("read-only") << false;
        QTest::newRow("full") << true;
    }

    // No box ever comes from the copy; typing and saving go on; a full disk that frees up
    // gets its copy at the next change.
    void unwritableRecoveryFolder() {
        QFETCH(bool, full);
        TinyFilesystem disk(1024 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString folder = disk.filePath("recovery");
        QVERIFY(full ? disk.fill(0) : disk.makeReadOnly());
        const RecoveryStore unwritable(folder);

        ModalAnswerer answer; // answers nothing: any box is a failure
        auto form = showForm(m_folders->programFolder(), folder);
        form->Recovery->keeper().delay()->setInterval(50);
        typeAtEnd(form.get(), kTyped);
        QTest::qWait(300);
        form->Recovery->keeper().waitUntilIdle();
        QCOMPARE(form->ui.Memo1->wholeText(), kPageText + "\n" + kTyped);
        QVERIFY(!QFile::exists(unwritable.copyPath()));
        doubleClickPane(form.get());
        QCOMPARE(readFile(page()), encodeTextFile(kPageText + "\n" + kTyped));

        typeAtEnd(form.get(), "after the save");
        if (full) {
            QVERIFY(disk.freeRoom());
            QTest::keyClick(form->ui.Memo1, Qt::Key_Period);
            QTRY_COMPARE(readFile(unwritable.copyPath()),
                         encodeTextFile(form->ui.Memo1->wholeText()));
        } else {
            answer.pressButton(kCloseWithoutSaving); // closing can keep no copy either: it asks
        }
        QVERIFY(form->close());
        QTest::qWait(100);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Each executable's folder has a copy of its own, also when reached through a link.
    void programFoldersKeepTheirOwnCopies() {
        const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_folders->path("data")));
        const QString first = m_folders->path("first");
        const QString second = m_folders->path("second");
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        QVERIFY(QFile::link(first, m_folders->path("link")));
        const QString firstCopy = recoveryFolderFor(first);
        const QString secondCopy = recoveryFolderFor(second);
        QVERIFY2(firstCopy.startsWith(m_folders->path("data/Quillora/recovery/first-")),
                 qPrintable(firstCopy));
        QVERIFY(firstCopy != secondCopy);
        QCOMPARE(recoveryFolderFor(m_folders->path("link")), firstCopy);
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);

        {
            auto form = showForm(first, firstCopy);
            typeAtEnd(form.get(), kTyped);
            QVERIFY(form->close());
        }
        {
            ModalAnswerer answer; // the second program has nothing to offer
            auto form = showForm(second, secondCopy);
            QTest::qWait(300);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        ModalAnswerer answer;
        answer.messageBox();
        auto form = showForm(first, firstCopy);
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine + "\n" + kTyped);
    }

    // Steady typing never pauses for the delay: the longest wait still takes a copy while it
    // goes on.
    void steadyTypingGetsACopy() {
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        form->Recovery->keeper().delay()->setInterval(
            60000); // restarted by every key: never reached
        form->Recovery->keeper().longestWait()->setInterval(800);
        typeAtEnd(form.get(), "a");
        QElapsedTimer typing;
        typing.start();
        while (!QFile::exists(store().copyPath()) && typing.elapsed() < 20000) {
            QTest::keyClick(form->ui.Memo1, Qt::Key_B);
            QTest::qWait(100);
        }
        QVERIFY2(QFile::exists(store().copyPath()), "no copy while typing went on");
        form->Recovery->keeper().waitUntilIdle();
        // What was typed until the copy was taken, the file's text first.
        const QString copied = QString::fromUtf8(readFile(store().copyPath()));
        QVERIFY2(copied.startsWith(QStringLiteral("Первая строка страницы\r\nвторая\r\nab")),
                 qPrintable(copied));
    }

    // "Kill the program" in the error box ends it only once the unsaved text is kept.
    void killedFromTheErrorBoxKeepsTheText() {
        const QString childRoot = qEnvironmentVariable("QUILLORA_RECOVERY_CHILD");
        if (!childRoot.isEmpty()) {
            auto form = showForm(childRoot + "/program", childRoot + "/recovery");
            form->Recovery->keeper().delay()->setInterval(600000);
            form->Recovery->keeper().longestWait()->setInterval(600000);
            typeAtEnd(form.get(), kTyped);
            ModalAnswerer answer;
            answer.errorBoxCancel();
            platform::runGuarded([] { throw platform::PlatformError(QStringLiteral("boom")); });
            std::puts("survived");
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUILLORA_RECOVERY_CHILD", m_folders->path(""));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"killedFromTheErrorBoxKeepsTheText"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 1);
        QVERIFY(!child.readAllStandardOutput().contains("survived"));
        QCOMPARE(readFile(store().copyPath()), encodeTextFile(kPageText + "\n" + kTyped));
    }

    void openingATextSetsTheUnsavedTextAside_data() {
        QTest::addColumn<bool>("restored"); // else typed in this run
        QTest::newRow("typed") << false;
        QTest::newRow("restored from a copy") << true;
    }

    // Opening a text replaces the pane without a question, but unsaved text goes aside first,
    // as a discarded copy does, to be taken back by hand.
    void openingATextSetsTheUnsavedTextAside() {
        QFETCH(bool, restored);
        const QString unsaved = kPageText + "\n" + kTyped;
        std::unique_ptr<TForm1> form;
        if (restored) {
            {
                auto first = showForm(m_folders->programFolder(), recoveryFolder());
                typeAtEnd(first.get(), kTyped);
                QVERIFY(first->close());
            }
            ModalAnswerer answer;
            answer.pressButton(kRestore);
            form = showForm(m_folders->programFolder(), recoveryFolder());
            QVERIFY(answer.waitDone());
        } else {
            form = showForm(m_folders->programFolder(), recoveryFolder());
            typeAtEnd(form.get(), kTyped);
        }
        QCOMPARE(form->ui.Memo1->wholeText(), unsaved);
        const QString other = m_folders->docs() + "/other.txt";
        writeFile(other, "другой текст");
        ModalAnswerer answer; // the dialog only: no question
        answer.fileDialog(other);
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(form->ui.Memo1->wholeText(), QStringLiteral("другой текст"));
        QCOMPARE(form->Workspace.TextFileName, other);
        QCOMPARE(setAsideOnDisk(), {page().toUtf8() + " " + encodeTextFile(unsaved)});
        form->Recovery->keeper().waitUntilIdle();
        QVERIFY(RecoveryStore::slotsWithCopies(recoveryFolder()).isEmpty());
    }

    // Where the unsaved text cannot be set aside, the open is refused with a box and nothing
    // changes.
    void textNotOpenedWhenUnsavedTextCannotGoAside() {
        TinyFilesystem disk(1024 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(disk.fill(0));
        auto form = showForm(m_folders->programFolder(), disk.filePath("recovery"));
        typeAtEnd(form.get(), kTyped);
        const QString other = m_folders->docs() + "/other.txt";
        writeFile(other, "другой текст");
        ModalAnswerer answer;
        answer.fileDialog(other).errorBoxOk();
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY2(answer.texts.value(0).startsWith("Несохранённый текст не удалось отложить"),
                 qPrintable(answer.texts.value(0)));
        QCOMPARE(form->ui.Memo1->wholeText(), kPageText + "\n" + kTyped);
        QCOMPARE(form->Workspace.TextFileName, page());
    }

    // Two windows from one program folder keep a copy each: neither offers nor touches the
    // other's while it runs; once both are gone, the next start offers both, one after another.
    void windowsKeepTheirOwnCopies() {
        const QString otherFile = m_folders->docs() + "/other.txt";
        writeFile(otherFile, "другой");
        {
            auto first = showForm(m_folders->programFolder(), recoveryFolder());
            typeAtEnd(first.get(), "first window");
            first->Recovery->keeper().keepNow();
            ModalAnswerer none; // the first window's live copy is not offered
            auto second = showForm(m_folders->programFolder(), recoveryFolder());
            QTest::qWait(300);
            QVERIFY2(none.problems().isEmpty(), qPrintable(none.problems()));
            ModalAnswerer open;
            open.fileDialog(otherFile);
            QTest::mouseClick(second->ui.Button2, Qt::LeftButton);
            QVERIFY(open.waitDone());
            typeAtEnd(second.get(), "second window");
            second->Recovery->keeper().keepNow();
            // A save in one window leaves the other's copy alone.
            doubleClickPane(second.get());
            second->Recovery->keeper().waitUntilIdle();
            QCOMPARE(readFile(store().copyPath()), encodeTextFile(kPageText + "\nfirst window"));
            typeAtEnd(second.get(), "after the save");
            second->Recovery->keeper().keepNow();
            QCOMPARE(RecoveryStore::slotsWithCopies(recoveryFolder()).size(), 2);
            // Gone without closing, as killed: the copies stay.
            first->Recovery->keeper().keepNow();
        }
        ModalAnswerer answer;
        answer.pressButton(kDiscard).pressButton(kRestore);
        auto form = showForm(m_folders->programFolder(), recoveryFolder());
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts.size(), 2);
        const bool firstOfferedFirst = answer.texts[0].contains(page());
        QVERIFY(answer.texts[firstOfferedFirst ? 1 : 0].contains(otherFile));
        const QString firstText = kPageText + "\nfirst window";
        const QString secondText = "другой\nsecond window\nafter the save";
        QCOMPARE(form->ui.Memo1->wholeText(), firstOfferedFirst ? secondText : firstText);
        QCOMPARE(setAsideOnDisk(),
                 {firstOfferedFirst ? page().toUtf8() + " " + encodeTextFile(firstText)
                                    : otherFile.toUtf8() + " " + encodeTextFile(secondText)});
    }

    // The copy taken in slices equals the document when it completes, whatever was edited in
    // between: before the part already read, inside it, and after it.
    void snapshotInSlicesIsWhole() {
        QTextDocument document;
        // The pane's layout: a document reports its changes only once it has one.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        QString text;
        for (int i = 0; i < 40000; ++i)
            text +=
                QStringLiteral("строка %1 с неразрывным\u00A0пробелом\u2028и переносом\n").arg(i);
        document.setPlainText(text);
        QString taken;
        bool done = false;
        PaneSnapshot snapshot(&document, [&](QString raw) {
            taken = std::move(raw);
            done = true;
        });
        snapshot.start();
        for (int slice = 0; slice < 3 && !done; ++slice)
            QCoreApplication::processEvents();
        QVERIFY2(!done, "the copy did not need several slices");
        QTextCursor cursor(&document);
        cursor.insertText("в начале ");
        cursor.setPosition(document.characterCount() - 1);
        cursor.insertText(" в конце");
        cursor.setPosition(document.findBlockByNumber(20000).position());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
        cursor.removeSelectedText();
        QTRY_VERIFY(done);
        QCOMPARE(taken, document.toRawText());
    }

private:
    // Every set-aside copy on disk as the file its info names, a space and the copy's bytes.
    QList<QByteArray> setAsideOnDisk() const {
        QList<QByteArray> found;
        for (const QString &copy : RecoveryStore::setAsideCopies(recoveryFolder())) {
            QString boundFileName;
            QDateTime takenAt;
            parseRecoveryInfo(readFile(RecoveryStore::infoPathOf(copy)), &boundFileName, &takenAt);
            found.append(boundFileName.toUtf8() + " " + readFile(copy));
        }
        return sorted(found);
    }
    static QList<QByteArray> sorted(QList<QByteArray> list) {
        std::sort(list.begin(), list.end());
        return list;
    }
    QString page() const { return m_folders->docs() + "/page.txt"; }
    QString recoveryFolder() const { return m_folders->path("recovery"); }
    RecoveryStore store() const { return RecoveryStore(recoveryFolder()); }

    std::unique_ptr<WorkFolders> m_folders;
};

QUILLORA_TEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
