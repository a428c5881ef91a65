// The window at start, the status banner and its flash, and the error box.
#include "app/banner.h"
#include "platform/bannerlabel.h"
#include "platform/fileerrors.h"
#include "platform/handlerguard.h"
#include "platform/memoedit.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cerrno>
#include <cstdio>

using namespace testsupport;

// Checks the main window from the outside: its look at start, its file dialogs, the banner and its
// flash, and the boxes and texts for errors. Qt Test runs the private slots in the order they are
// declared, and a slot ending in _data fills the rows that the slot of the same name then fetches
// one by one. Tests that need a window open a fresh form with showForm() on the one temporary
// folder they share, so state in a form does not pass from test to test, but files do. Modal boxes
// and dialogs block their caller, so a ModalAnswerer is given its answer before the call that
// opens them.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row; when it fails, Qt Test skips the body that
    // would follow.
    void init() { QVERIFY(m_folder.isValid()); }

    void windowAtStart() {
        auto form = showForm(m_folder.path());
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quillora"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Quillora  v.2.0"));
        QCOMPARE(form->size(), QSize(700, 556));
        QCOMPARE(form->minimumSize(), form->size()); // the size at start is the smallest
        QVERIFY(!form->windowIcon().isNull());
        // value(0) gives an invalid QSize when the icon holds no sizes, so an empty icon fails the
        // comparison instead of reading past the list.
        QCOMPARE(form->windowIcon().availableSizes().value(0), QSize(128, 93));

        QCOMPARE(form->ui.ScrollBar1->value(), 950);
        QCOMPARE(form->ui.ScrollBar2->value(), 10);
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->Workspace.ImageFileName, BuiltInImageMark);
        // The widget is much wider than the picture drawn in it. The zoom slider's value is the
        // drawn height and the width follows the picture's proportions: 2112 * 950 / 2816 = 712.5,
        // expected as 712.
        QCOMPARE(form->ui.Image1->size(), QSize(3072, 950));
        QCOMPARE(form->ui.Image1->picture().size(), QSize(2112, 2816));
        QCOMPARE(form->ui.Image1->displayRect(), QRect(0, 0, 712, 950));
        QCOMPARE(form->ui.Memo1->toPlainText(),
                 QStringLiteral(
                     "Далеко не каждый диктофон соответствует этим требованиям, поэтому....."));
        QCOMPARE(form->ui.Memo1->font().pointSize(), 10);
        QVERIFY(form->ui.Memo1->font().bold());
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->Timer1->interval(), 50);
        // The first check ties the banner to the constant, the second pins the constant's own
        // value; the flash tests compare with SkyBlue alone and would not notice if it changed.
        QCOMPARE(form->ui.Label1->color(), SkyBlue);
        QCOMPARE(form->ui.Label1->color().rgb(), qRgb(0xA6, 0xCA, 0xF0));
    }

    // Names are Qt object names, looked up with findChild(), so renaming a control breaks its row.
    // Rows with -1 skip the font checks altogether, the bold flag included.
    void controlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize"); // -1: the default font
        QTest::addColumn<bool>("bold");
        QTest::newRow("Label1") << "Label1" << QRect(3, 1, 695, 94) << "" << 13 << false;
        QTest::newRow("Button1") << "Button1" << QRect(21, 51, 96, 20) << "Открыть фото" << 11
                                 << true;
        QTest::newRow("Button2") << "Button2" << QRect(141, 51, 96, 20) << "Открыть текст" << 11
                                 << true;
        QTest::newRow("Button3") << "Button3" << QRect(513, 51, 168, 20) << "Сохранить текст" << 11
                                 << true;
        QTest::newRow("ScrollBar1") << "ScrollBar1" << QRect(5, 76, 691, 17) << "" << -1 << false;
        QTest::newRow("ScrollBar2") << "ScrollBar2" << QRect(5, 3, 691, 13) << "" << -1 << false;
        QTest::newRow("Edit1") << "Edit1" << QRect(513, 24, 24, 23) << "^" << -1 << false;
        QTest::newRow("Button4") << "Button4" << QRect(577, 24, 104, 21) << "сохранить csv" << 11
                                 << false;
        QTest::newRow("Button5") << "Button5" << QRect(543, 24, 23, 21) << "?" << -1 << false;
        QTest::newRow("Memo1") << "Memo1" << QRect(5, 352, 691, 146) << "" << 13 << true;
    }

    void controlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        auto form = showForm(m_folder.path());
        auto *control = form->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        // The text column counts only for buttons and line edits. For the label, the sliders and
        // the pane it is left empty and not compared.
        if (auto *button = qobject_cast<QPushButton *>(control))
            QCOMPARE(button->text(), text);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            QCOMPARE(edit->text(), text);
        // Memo1's font is set in points (windowAtStart expects 10), and QFont::pixelSize() gives
        // -1 for such a font. Its 13 therefore only lets the row through to the bold check below.
        if (pixelSize > 0 && name != QLatin1String("Memo1")) {
            QCOMPARE(control->font().pixelSize(), pixelSize);
            QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        }
        if (pixelSize > 0)
            QCOMPARE(control->font().bold(), bold);
    }

    // The ranges matter to other tests too: a zoom value is clamped to 1..5000, so the heights of
    // 950 and 2000 used elsewhere must stay inside it.
    void slidersAndPane() {
        auto form = showForm(m_folder.path());
        const auto *zoom = form->ui.ScrollBar1;
        QCOMPARE(zoom->minimum(), 1);
        QCOMPARE(zoom->maximum(), 5000);
        QCOMPARE(zoom->singleStep(), 1);
        QCOMPARE(zoom->pageStep(), 1);
        const auto *fontSize = form->ui.ScrollBar2;
        QCOMPARE(fontSize->minimum(), 8);
        QCOMPARE(fontSize->maximum(), 48);
        QCOMPARE(fontSize->pageStep(), 1);

        const auto *memo = form->ui.Memo1;
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(0, 128, 0));
        QCOMPARE(memo->palette().color(QPalette::Text), QColor(Qt::white));
        QCOMPARE(memo->toolTip(), QStringLiteral("Два клика по тексту -> быстрое сохранение. "
                                                 "Левая кнопка мыши + [Alt] -> перемещение"));
        // Tab moves on to the next control instead of typing a tab character into the text.
        QVERIFY(memo->tabChangesFocus());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // wholeText() must return exactly what was put in. The no-break space is there because
    // toPlainText() turns U+00A0 into an ordinary space; the other cases are an empty line in the
    // middle, an empty text and a trailing line break, which must not be dropped.
    void paneWholeText() {
        auto form = showForm(m_folder.path());
        const QString typed = QStringLiteral("a\u00A0b\nвторая\n\nlast");
        form->ui.Memo1->setPlainText(typed);
        QCOMPARE(form->ui.Memo1->wholeText(), typed);
        form->ui.Memo1->setPlainText(QString());
        QCOMPARE(form->ui.Memo1->wholeText(), QString());
        form->ui.Memo1->setPlainText(QStringLiteral("ends with a break\n"));
        QCOMPARE(form->ui.Memo1->wholeText(), QStringLiteral("ends with a break\n"));
    }

    void stackingAndTabOrder() {
        auto form = showForm(m_folder.path());
        // The picture lies below the banner, and the windowed controls above both.
        const QObjectList children = form->children();
        // Qt keeps sibling widgets in their parent's child list in stacking order, the later ones
        // on top, so comparing indexes compares what covers what.
        const auto index = [&](const char *name) {
            return children.indexOf(form->findChild<QWidget *>(QLatin1String(name)));
        };
        QVERIFY(index("Image1") < index("Label1"));
        for (const char *name : {"Memo1", "Button1", "ScrollBar1", "Edit1", "Button5"})
            QVERIFY2(index("Label1") < index(name), name);

        QStringList order;
        QWidget *widget = form->ui.Memo1;
        // The focus chain is a ring that also holds the form itself and the inner parts of
        // compound widgets, such as the pane's viewport. The inner loop passes over those and over
        // widgets that take no focus, which leaves the nine controls that lie directly on the
        // form.
        for (int i = 0; i < 9; ++i, widget = widget->nextInFocusChain()) {
            while (widget->focusPolicy() == Qt::NoFocus || widget->parentWidget() != form.get())
                widget = widget->nextInFocusChain();
            order << widget->objectName();
        }
        QCOMPARE(order, QStringList({"Memo1", "Button1", "Button2", "Button3", "ScrollBar1",
                                     "ScrollBar2", "Edit1", "Button4", "Button5"}));
    }

    // OpenDialog1() and SaveDialog1() hand out a dialog owned by the caller, and
    // ExecuteFileDialog() takes it over and returns the chosen path, or an empty string on cancel.
    // What is remembered between openings must therefore live in the form, not in a dialog.
    void fileDialogs() {
        auto form = showForm(m_folder.path());
        QCOMPARE(form->OpenDialog1()->windowTitle(), QStringLiteral("Open existing file"));
        QCOMPARE(form->SaveDialog1()->windowTitle(), QStringLiteral("Save file as"));
        QVERIFY(form->SaveDialog1()->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(form->SaveDialog1()->defaultSuffix().isEmpty());
        QCOMPARE(form->OpenDialog1()->fileMode(), QFileDialog::AnyFile);

        // A typed name of a missing file is accepted, and the next opening starts there with
        // the name filled in; each dialog remembers its own result.
        const QString missing = m_folder.filePath(QStringLiteral("no such file.jpg"));
        ModalAnswerer answer;
        answer.fileDialog(missing);
        QCOMPARE(form->ExecuteFileDialog(form->OpenDialog1()), missing);
        QCOMPARE(answer.dialogTitles, QStringList{"Open existing file"});
        const auto reopened = form->OpenDialog1();
        QCOMPARE(reopened->directory().absolutePath(), m_folder.path());
        // "fileNameEdit" is the object name Qt gives the name field in its own file dialog. A
        // native dialog has no such child, and the lookup would return null.
        const auto nameField = [](const std::unique_ptr<QFileDialog> &dialog) {
            return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        };
        QCOMPARE(nameField(reopened), QStringLiteral("no such file.jpg"));
        // Only the open dialog has been accepted so far, so the save dialog's name field must
        // still be empty.
        QCOMPARE(nameField(form->SaveDialog1()), QString());
        answer.cancelFileDialog();
        QCOMPARE(form->ExecuteFileDialog(form->OpenDialog1()), QString());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // A dialog leaves nothing of its own behind, however it ended: its name-completion popup
    // would otherwise keep the keyboard and the pointer.
    void fileDialogsLeaveNoWindow_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("accepted") << false;
        QTest::newRow("cancelled") << true;
    }

    void fileDialogsLeaveNoWindow() {
        QFETCH(bool, cancel);
        auto form = showForm(m_folder.path());
        // The completer needs an existing file to offer: "page" typed below completes to this
        // page1.png.
        writeFile(m_folder.filePath(QStringLiteral("page1.png")), "x");
        // Lists the class names of all visible top-level widgets. A popup that outlives its dialog
        // shows up as an extra entry when the lists before and after are compared.
        const auto ownWindows = [] {
            QStringList shown;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    shown << widget->metaObject()->className();
            return shown;
        };
        const QStringList before = ownWindows();
        ModalAnswerer answer;
        // The step is run with the open dialog as its argument, while ExecuteFileDialog() below is
        // still waiting for the dialog to end.
        answer.queue(QStringLiteral("type a name that completes"), [&](QWidget *w) {
            auto *name = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QTest::keyClicks(name, m_folder.filePath(QStringLiteral("page")));
            // Qt's file dialog reads folders in the background, so the popup may appear only some
            // time after the typing.
            QTRY_VERIFY(name->completer()->popup()->isVisible());
            // The popup holds the keyboard: Enter and Escape reach it first, as for a user.
            QTest::keyClick(name->completer()->popup(), cancel ? Qt::Key_Escape : Qt::Key_Return);
            // Escape sent to the popup is not counted on to end the dialog, so the dialog is
            // rejected outright. Enter may already have accepted it, hence the second Enter goes
            // only to a dialog that is still showing.
            if (cancel)
                static_cast<QDialog *>(w)->reject();
            else if (w->isVisible())
                QTest::keyClick(name, Qt::Key_Return);
        });
        form->ExecuteFileDialog(form->OpenDialog1());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(ownWindows(), before);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void bannerCaptionBytes() {
        auto form = showForm(m_folder.path());
        // The caption begins with a line break, so captionLines() yields three lines of which the
        // first is empty. The text file's name is thus at index 1, which the check after
        // UpdateBanner() relies on.
        QCOMPARE(form->ui.Label1->caption().toUtf8(),
                 QByteArray("\r\n Имя txt-файла: не указано\r\n Изображение : встроенное"));
        QCOMPARE(platform::BannerLabel::captionLines(form->ui.Label1->caption()),
                 QStringList({"", " Имя txt-файла: не указано", " Изображение : встроенное"}));

        // A path is shown literally: "&" is no mnemonic prefix.
        form->Workspace.TextFileName = QStringLiteral("/home/r&d/a && b.txt");
        // Changing Workspace alone is not enough here; UpdateBanner() builds the caption anew from
        // it.
        form->UpdateBanner();
        QCOMPARE(platform::BannerLabel::captionLines(form->ui.Label1->caption()).value(1),
                 QStringLiteral(" Имя txt-файла: /home/r&d/a && b.txt"));
    }

    // After tick n the red part is 255 - startLevel - 30 * n, and green is 255 less the red. From
    // level 1 the first tick gives 255 - 1 - 30 = 224 and the eighth 14; from level 10 they give
    // 215 and 5. A ninth step would go below zero, and that is the tick that ends the flash.
    void flashColumns_data() {
        QTest::addColumn<int>("startLevel");
        QTest::addColumn<QList<int>>("reds");
        QTest::newRow("text save") << 1 << QList<int>{224, 194, 164, 134, 104, 74, 44, 14};
        QTest::newRow("table export") << 10 << QList<int>{215, 185, 155, 125, 95, 65, 35, 5};
    }

    void flashColumns() {
        QFETCH(int, startLevel);
        QFETCH(QList<int>, reds);
        auto form = showForm(m_folder.path());
        form->StartFlash(startLevel);
        QVERIFY(form->Timer1->isActive());
        // The ticks are made by calling the handler directly. No event loop runs in between, so
        // the real timer cannot add ticks of its own and the count stays exact.
        for (int tick = 0; tick < 8; ++tick) {
            form->Timer1Timer();
            const QColor colour = form->ui.Label1->color();
            QCOMPARE(colour, QColor(reds[tick], 255 - reds[tick], 0));
            QVERIFY(form->Timer1->isActive());
        }
        // The ninth tick both restores the resting colour and stops the timer.
        form->Timer1Timer();
        QCOMPARE(form->ui.Label1->color(), SkyBlue);
        QVERIFY(!form->Timer1->isActive());
    }

    void secondFlashDuringAFlash() {
        auto form = showForm(m_folder.path());
        form->StartFlash(1);
        for (int tick = 0; tick < 5; ++tick)
            form->Timer1Timer();
        form->StartFlash(10); // the level starts again, the timer keeps its pace
        QVERIFY(form->Timer1->isActive());
        form->Timer1Timer();
        // 255 - 10 - 30 = 215, with green 40. Had the first flash merely gone on, its sixth tick
        // would have given a red of 74.
        QCOMPARE(form->ui.Label1->color(), QColor(215, 40, 0));
        // Eight more ticks make nine since the restart, a full flash; the five made before it do
        // not shorten it.
        for (int tick = 0; tick < 8; ++tick)
            form->Timer1Timer();
        QCOMPARE(form->ui.Label1->color(), SkyBlue);
        QVERIFY(!form->Timer1->isActive());
    }

    void realFlashEndsInSkyBlue() {
        auto form = showForm(m_folder.path());
        form->StartFlash(1);
        // Here the timer itself runs: nine ticks of 50 ms take about 450 ms, and the limit leaves
        // ample room on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Timer1->isActive(), 3000);
        QCOMPARE(form->ui.Label1->color(), SkyBlue);
    }

    // An exception thrown in a handler must stop at runGuarded(), which shows the box and then
    // returns. The flag after the throw shows that the rest of the handler is not run.
    void errorBoxForAFailedHandler() {
        auto form = showForm(m_folder.path());
        ModalAnswerer answer;
        answer.errorBoxOk();
        bool after = false;
        platform::runGuarded([&] {
            throw platform::PlatformError(platform::unableToCreateFileText("/x/a.txt"));
            after = true;
        });
        QVERIFY(!after);
        QCOMPARE(answer.titles, QStringList{"Quillora"});
        QCOMPARE(answer.texts, QStringList{"Unable to create file \"/x/a.txt\".\n\n"
                                           "Press OK to ignore and risk data corruption.\n"
                                           "Press Cancel to kill the program."});
        // OK: the program goes on, and the window still answers.
        form->ui.ScrollBar1->setValue(2000);
        // The built-in picture is 3 wide to 4 high, so a height of 2000 gives a width of 1500.
        QCOMPARE(form->ui.Image1->displayRect(), QRect(0, 0, 1500, 2000));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Cancel ends the whole process, so it is tried in a second run of this same program. The
    // environment variable tells the two roles apart.
    void errorBoxCancelEndsTheProgram() {
        if (qEnvironmentVariableIsSet("QUILLORA_CHILD")) {
            // The child: Cancel must end the process inside the guard.
            ModalAnswerer answer;
            answer.errorBoxCancel();
            platform::runGuarded([] { throw platform::PlatformError(QStringLiteral("boom")); });
            // Reached only if the guard returns. The parent looks for this word in the output, as
            // the exit code alone could also come from a failed check in the child.
            std::puts("survived");
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set in a copy of the environment, so the parent keeps its own role. Without the variable
        // the child would take the parent's path and start yet another child.
        environment.insert(QStringLiteral("QUILLORA_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // A function name as argument makes Qt Test run that function alone, so the child does not
        // repeat the whole suite.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("errorBoxCancelEndsTheProgram")});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 1);
        QVERIFY(!child.readAllStandardOutput().contains("survived"));
    }

    // Known codes have fixed texts; other numbers are padded with zeros to three digits, so 7
    // reads "007" and 123 stays as it is.
    void platformErrorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("2") << 2 << "File not found";
        QTest::newRow("3") << 3 << "Invalid filename";
        QTest::newRow("4") << 4 << "Too many open files";
        QTest::newRow("5") << 5 << "Access denied";
        QTest::newRow("6") << 6 << "Invalid file handle";
        QTest::newRow("17") << 17 << "Cannot rename across drives";
        QTest::newRow("29") << 29 << "Disk write error";
        QTest::newRow("30") << 30 << "Disk read error";
        QTest::newRow("101") << 101 << "Disk Full";
        QTest::newRow("123") << 123 << "Unknown Run-Time error : 123";
        QTest::newRow("7") << 7 << "Unknown Run-Time error : 007";
    }

    void platformErrorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(platform::ioErrorText(code), text);
    }

    // errno values share their number range with the codes above but mean other things: on Linux
    // ENETUNREACH is 101, which ioErrorText() would call "Disk Full". The last three rows hold
    // Linux numbers and the C library's wording, so they apply to that platform.
    void systemErrorTexts_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC") << ENOSPC << "Disk Full";
        QTest::newRow("EACCES") << EACCES << "Access denied";
        QTest::newRow("ENOENT") << ENOENT << "File not found";
        // Numbers that are other faults' codes get the system's own words, not those texts.
        QTest::newRow("ENETUNREACH") << ENETUNREACH << "System error 101: Network is unreachable";
        QTest::newRow("ESRCH") << ESRCH << "System error 3: No such process";
        QTest::newRow("ENOMEDIUM") << ENOMEDIUM << "System error 123: No medium found";
    }

    void systemErrorTexts() {
        QFETCH(int, err);
        QFETCH(QString, text);
        QCOMPARE(platform::errnoText(err), text);
    }

    // No form is opened: the message box must carry the program's title without a main window.
    void messageBoxLooks() {
        ModalAnswerer answer;
        answer.messageBox();
        platform::ShowMessage(QStringLiteral("Передумали открывать? ;("));
        QCOMPARE(answer.texts, QStringList{"Передумали открывать? ;("});
        QCOMPARE(answer.titles, QStringList{"Quillora"});
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

private:
    // Made once with the test object and deleted with it, not emptied between tests. Files such as
    // page1.png stay for the tests that follow, so a new test should choose its own file names and
    // not count on an empty folder.
    QTemporaryDir m_folder;
};

QUILLORA_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
