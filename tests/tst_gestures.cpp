// Gestures for long sessions: wheel and keyboard panning and zoom, Ctrl+S, accessible names.
#include "app/banner.h"
#include "app/gestures.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"

#include <QAccessible>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

using namespace testsupport;

namespace {

void turnWheel(QWidget *over, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QPoint pixels = QPoint()) {
    const QPointF at(over->width() / 2.0, 200);
    QWheelEvent wheel(at, over->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

// Drops as the windowing system does: onto the window, which finds the control underneath.
bool dropOnto(TForm1 *form, QWidget *over, const QMimeData &data) {
    const QPoint at = over->mapTo(form, QPoint(10, 10));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace

class GesturesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>(); // each test its own resume file
        QVERIFY(m_folder->isValid());
    }

    void wheelPansThePicture_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<QPoint>("moved");
        // One notch is a tenth of the window's height (556): 56 pixels; wheel down shows more
        // of the page below, so the picture moves up.
        QTest::newRow("down") << QPoint(0, -120) << 0 << QPoint() << QPoint(0, -56);
        QTest::newRow("up two") << QPoint(0, 240) << 0 << QPoint() << QPoint(0, 111);
        QTest::newRow("shift sideways")
            << QPoint(0, -120) << int(Qt::ShiftModifier) << QPoint() << QPoint(-56, 0);
        QTest::newRow("horizontal") << QPoint(120, 0) << 0 << QPoint() << QPoint(56, 0);
        QTest::newRow("touchpad") << QPoint(0, -30) << 0 << QPoint(0, -7) << QPoint(0, -7);
    }

    void wheelPansThePicture() {
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(QPoint, pixels);
        QFETCH(QPoint, moved);
        auto form = showForm(m_folder->path());
        turnWheel(form->ui.Image1, angle, Qt::KeyboardModifiers(modifiers), pixels);
        QCOMPARE(form->ui.Image1->pos(), moved);
        QCOMPARE(form->ui.ScrollBar1->value(), 950);
    }

    void ctrlWheelZoomsThroughTheSlider() {
        auto form = showForm(m_folder->path());
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 1045);
        QCOMPARE(form->ui.Image1->height(), 1045); // ScrollBar1Change did the work
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
        turnWheel(form->ui.Image1, QPoint(0, -240), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 864);

        form->ui.ScrollBar1->setValue(4900);
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 5000);
        form->ui.ScrollBar1->setValue(2);
        turnWheel(form->ui.Image1, QPoint(0, -120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 1);
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 2); // a notch always moves at least 1
    }

    void wheelOverThePaneScrollsItsText() {
        auto form = showForm(m_folder->path());
        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("строка %1\n").arg(i);
        form->ui.Memo1->setPlainText(lines);
        QScrollBar *scroll = form->ui.Memo1->verticalScrollBar();
        turnWheel(form->ui.Memo1->viewport(), QPoint(0, -120));
        QVERIFY(scroll->value() > 0);
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
        // At either end of the text the turn goes nowhere: never on to the picture.
        scroll->setValue(scroll->maximum());
        turnWheel(form->ui.Memo1->viewport(), QPoint(0, -120));
        scroll->setValue(0);
        turnWheel(form->ui.Memo1->viewport(), QPoint(0, 120));
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
    }

    void keysPanAndZoom_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<int>("zoom");
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        QTest::newRow("ctrl down on a button")
            << "Button1" << int(Qt::Key_Down) << ctrl << QPoint(0, 16) << 950;
        QTest::newRow("ctrl left on a button")
            << "Button1" << int(Qt::Key_Left) << ctrl << QPoint(-16, 0) << 950;
        QTest::newRow("ctrl shift up on a slider")
            << "ScrollBar1" << int(Qt::Key_Up) << (ctrl | shift) << QPoint(0, -1) << 950;
        QTest::newRow("ctrl up in the pane")
            << "Memo1" << int(Qt::Key_Up) << ctrl << QPoint(0, 0) << 950;
        QTest::newRow("alt right in the pane")
            << "Memo1" << int(Qt::Key_Right) << alt << QPoint(16, 0) << 950;
        QTest::newRow("alt shift down in the pane")
            << "Memo1" << int(Qt::Key_Down) << (alt | shift) << QPoint(0, 1) << 950;
        QTest::newRow("ctrl plus in the pane")
            << "Memo1" << int(Qt::Key_Plus) << ctrl << QPoint(0, 0) << 1045;
        QTest::newRow("ctrl minus on a button")
            << "Button4" << int(Qt::Key_Minus) << ctrl << QPoint(0, 0) << 864;
    }

    void keysPanAndZoom() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, moved);
        QFETCH(int, zoom);
        auto form = showForm(m_folder->path());
        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form->ui.Image1->pos(), moved);
        QCOMPARE(form->ui.ScrollBar1->value(), zoom);
    }

    void paneKeepsWordNavigation() {
        auto form = showForm(m_folder->path());
        auto *memo = form->ui.Memo1;
        memo->setPlainText(QStringLiteral("первое второе третье"));
        memo->setFocus();
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(memo->textCursor().position(), 7);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("второе "));
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
    }

    void altKeepsItsDragMeaning() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->setFocus();
        QTest::keyPress(form->ui.Memo1, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(form->Workspace.AltDown);
        QTest::keyClick(form->ui.Memo1, Qt::Key_Down, Qt::AltModifier); // a pan: another key
        QVERIFY(!form->Workspace.AltDown);
    }

    void ctrlSWithoutANameRefuses() {
        auto form = showForm(m_folder->path());
        form->ui.Button2->setFocus();
        ModalAnswerer answer;
        answer.messageBox().messageBox();
        QTest::keyClick(form->ui.Button2, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answer.waitDone());
        QCOMPARE(
            answer.texts,
            QStringList({"Для быстрого сохранения необходимо хоть один раз сохранить текст в файл",
                         "Ничего не сохранили ;(("}));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    void busyCursorOnlyWhileWorking() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->setPlainText(QStringLiteral("a^b\nc"));
        // What the cursor is while the export's warning box is open.
        Qt::CursorShape duringBox = Qt::BlankCursor;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() && QGuiApplication::overrideCursor())
                duringBox = QGuiApplication::overrideCursor()->shape();
        });
        watch.start(1);
        ModalAnswerer answer(10000);
        answer.fileDialog(m_folder->filePath(QStringLiteral("t"))).messageBox();
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(duringBox, Qt::ArrowCursor);
        QVERIFY(!QGuiApplication::overrideCursor());

        // A failed load ends the busy cursor before its error box.
        answer.fileDialog(m_folder->filePath(QStringLiteral("missing.txt"))).errorBoxOk();
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void ctrlSWithANameSaves() {
        auto form = showForm(m_folder->path());
        const QString page = m_folder->filePath(QStringLiteral("page.txt"));
        form->Workspace.TextFileName = page;
        form->ui.Memo1->setPlainText(QStringLiteral("строка 1\nстрока 2"));
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readFile(page), QByteArray("строка 1\r\nстрока 2"));
        QVERIFY(form->Timer1->isActive()); // the quick save's flash
        QCOMPARE(form->ui.Memo1->wholeText(), QStringLiteral("строка 1\nстрока 2"));
    }

    void droppedFilesOpen_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<QString>("picture"); // the picture name afterwards
        QTest::addColumn<QString>("text");    // the text file name afterwards
        QTest::newRow("a picture") << QStringList{"p.PNG"} << "Image1"
                                   << "p.PNG"
                                   << "";
        QTest::newRow("a text") << QStringList{"notes.txt"} << "Image1"
                                << ""
                                << "notes.txt";
        QTest::newRow("unknown extension is a text") << QStringList{"data.xyz"} << "Memo1"
                                                     << ""
                                                     << "data.xyz";
        QTest::newRow("several: the first of each")
            << QStringList{"a.txt", "q.png", "b.txt", "p.PNG"} << "Memo1"
            << "q.png"
            << "a.txt";
    }

    void droppedFilesOpen() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, onto);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        QImage(QSize(7, 5), QImage::Format_RGB32).save(m_folder->filePath("p.PNG"), "PNG");
        QImage(QSize(9, 4), QImage::Format_RGB32).save(m_folder->filePath("q.png"), "PNG");
        for (const char *name : {"notes.txt", "data.xyz", "a.txt", "b.txt"})
            writeFile(m_folder->filePath(name), QByteArray("из файла ") + name);
        auto form = showForm(m_folder->path());
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(m_folder->filePath(name));
        QMimeData data;
        data.setUrls(urls);
        data.setText(
            urls.value(0).toString()); // as file managers offer it: the pane must not paste
        QVERIFY(dropOnto(form.get(), form->findChild<QWidget *>(onto), data));

        QCOMPARE(form->Workspace.ImageFileName,
                 picture.isEmpty() ? BuiltInImageMark : m_folder->filePath(picture));
        QCOMPARE(form->Workspace.TextFileName,
                 text.isEmpty() ? NotSpecifiedMark : m_folder->filePath(text));
        if (!picture.isEmpty())
            QCOMPARE(form->ui.Image1->picture().size(), QImage(m_folder->filePath(picture)).size());
        QCOMPARE(form->ui.Memo1->wholeText(),
                 text.isEmpty() ? kSampleLine : QStringLiteral("из файла ") + text);
        QVERIFY(form->ui.Label1->caption().endsWith(form->Workspace.ImageFileName));
    }

    void droppedBrokenPictureShowsTheError() {
        writeFile(m_folder->filePath("bad.jpg"), "not a picture");
        auto form = showForm(m_folder->path());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_folder->filePath("bad.jpg"))});
        ModalAnswerer answer;
        answer.errorBoxOk();
        QVERIFY(dropOnto(form.get(), form->ui.Image1, data));
        QVERIFY(answer.waitDone());
        QVERIFY(answer.texts.value(0).startsWith(QStringLiteral("JPEG error.")));
        QCOMPARE(form->ui.Image1->picture().size(), QSize(2112, 2816)); // the old one stays
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    void accessibleNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("Image1") << "Image1"
                                << "Изображение страницы";
        QTest::newRow("Memo1") << "Memo1"
                               << "Текст расшифровки";
        QTest::newRow("ScrollBar1") << "ScrollBar1"
                                    << "Масштаб изображения";
        QTest::newRow("ScrollBar2") << "ScrollBar2"
                                    << "Размер шрифта текста";
        QTest::newRow("Edit1") << "Edit1"
                               << "Символ-разделитель полей";
    }

    void accessibleNames() {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        auto form = showForm(m_folder->path());
        QCOMPARE(form->findChild<QWidget *>(name)->accessibleName(), accessible);
    }

    // Assistive tools read the banner's caption, literally. (That they hear it change needs a
    // real accessibility bus: the end-to-end tests show it.)
    void bannerIsReadByAssistiveTools() {
        auto form = showForm(m_folder->path());
        QAccessibleInterface *banner = QAccessible::queryAccessibleInterface(form->ui.Label1);
        QVERIFY(banner);
        QCOMPARE(banner->role(), QAccessible::StaticText);
        QCOMPARE(banner->text(QAccessible::Name), form->ui.Label1->caption());
        QCOMPARE(banner->text(QAccessible::Description), QStringLiteral("Строка состояния"));

        form->Workspace.TextFileName = QStringLiteral("/home/r&d/a.txt");
        form->UpdateBanner();
        QCOMPARE(banner->text(QAccessible::Name),
                 bannerCaption(form->Workspace.TextFileName, BuiltInImageMark));
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(GesturesTest)
#include "tst_gestures.moc"
