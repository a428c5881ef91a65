// Gestures for long sessions: wheel and keyboard panning and zoom, Ctrl+S, accessible names.
#include "app/banner.h"
#include "app/scanview/fitzoom.h"
#include "app/scanview/gestures.h"
#include "platform/picturebox.h"
#include "platform/shortcutkey.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

using namespace testsupport;

namespace {

// Sends one synthetic wheel turn straight to the widget and returns once it is handled, so the
// caller can check the outcome on its next line. The angle counts eighths of a degree, 120 to a
// notch, with y for the ordinary wheel and x for a sideways one. The pixels stay null for a plain
// mouse wheel and carry an exact distance for a touchpad.
void turnWheel(QWidget *over, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QPoint pixels = QPoint()) {
    const QPointF at(over->width() / 2.0, 200);
    QWheelEvent wheel(at, over->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

// Drops as the windowing system does: onto the window, which finds the control underneath.
bool dropOnto(TForm1 *form, QWidget *over, const QMimeData &data) {
    // The events carry window coordinates, so the point 10 pixels inside the control is mapped to
    // the form first. The form must already be shown, since windowHandle() is null until a native
    // window exists.
    const QPoint at = over->mapTo(form, QPoint(10, 10));
    // Enter, move and drop come in the order of a real drag. The window picks the control under
    // the pointer when the drag enters, and a drop without that step would have no target.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    // Both ends of the drag must be accepted: a control that welcomes the drag but then refuses
    // the drop counts as a failure. The answer to the move is not looked at.
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace

// Each test builds its own form with showForm, sends it real key, wheel or drag events and then
// reads the result from the picture's position, the zoom slider, the text pane and the file names
// in Workspace. Qt Test runs the private slots one by one; a slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending.
class GesturesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and again before every data row, so no row sees files left by the one
    // before. Assigning the new folder destroys the old QTemporaryDir, which removes its
    // directory; by then the form of the previous test, a local variable there, is already gone.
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
        // Rounding comes after the notches are multiplied: 2 x 55.6 = 111.2 gives 111, where two
        // steps rounded on their own would give 112.
        QTest::newRow("up two") << QPoint(0, 240) << 0 << QPoint() << QPoint(0, 111);
        QTest::newRow("shift sideways")
            << QPoint(0, -120) << int(Qt::ShiftModifier) << QPoint() << QPoint(-56, 0);
        QTest::newRow("horizontal") << QPoint(120, 0) << 0 << QPoint() << QPoint(56, 0);
        // When pixels come with the turn they win over the angle. The angle of -30 is a quarter
        // notch and would move the picture by about 14 pixels, yet it has to move by exactly the 7
        // given.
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
        // 950 is the slider's starting value. A turn without Ctrl must leave it alone, whichever
        // way the picture went.
        QCOMPARE(form->ui.ScrollBar1->value(), 950);
    }

    // A notch with Ctrl multiplies the zoom by 1.1 or divides it by 1.1, and the slider's range of
    // 1 to 5000 bounds the result. From 950 one notch up gives 1045; two notches down from there
    // give 1045 / 1.21 = 863.6, rounded to 864.
    void ctrlWheelZoomsThroughTheSlider() {
        auto form = showForm(m_folder->path());
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 1045);
        QCOMPARE(form->ui.Image1->height(), 1045); // ScrollBar1Change did the work
        // Zooming changes the height of the box but not its position, so the top left corner stays
        // where it was.
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
        turnWheel(form->ui.Image1, QPoint(0, -240), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 864);

        // 4900 x 1.1 would be 5390, so the step ends at the upper bound instead of being refused.
        form->ui.ScrollBar1->setValue(4900);
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 5000);
        // At this size rounding would swallow the step: 2 / 1.1 = 1.8 rounds back to 2, and 1 x
        // 1.1 rounds back to 1. Both directions need the minimum step of 1 or the wheel would be
        // stuck near the bottom of the range.
        form->ui.ScrollBar1->setValue(2);
        turnWheel(form->ui.Image1, QPoint(0, -120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 1);
        turnWheel(form->ui.Image1, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 2); // a notch always moves at least 1
    }

    // Qt hands a wheel event that a widget does not accept on to its parent. The pane therefore
    // has to keep the turn even when it cannot scroll any further, or reaching the end of the text
    // would suddenly start moving the picture.
    void wheelOverThePaneScrollsItsText() {
        auto form = showForm(m_folder->path());
        QString lines;
        // Enough lines to overflow the pane; with a short text the scroll bar would have no range
        // and its value would stay 0.
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("строка %1\n").arg(i);
        form->ui.Memo1->setPlainText(lines);
        QScrollBar *scroll = form->ui.Memo1->verticalScrollBar();
        // The turn goes to the viewport, the child widget of a scroll area that lies under the
        // pointer, not to the Memo1 frame around it.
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

    // An arrow moves the picture 16 pixels in its own direction, or 1 pixel with Shift, so Down
    // moves it down while a wheel turned down moves it up. Ctrl+arrow does this outside the text
    // pane; inside, it belongs to the text and Alt+arrow pans instead. The zoom keys use the same
    // factor as the wheel: 950 becomes 1045 or 864.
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
        // A slider uses arrow keys for its own value, so this row also shows that the pan takes
        // the key first: the zoom must still be 950.
        QTest::newRow("ctrl shift up on a slider")
            << "ScrollBar1" << int(Qt::Key_Up) << (ctrl | shift) << QPoint(0, -1) << 950;
        // Ctrl+Up is a text key in the pane, so neither the picture nor the zoom may react to it.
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
        // The focus column holds object names, which is what findChild searches by, so a row must
        // use the exact name of a child of the form.
        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form->ui.Image1->pos(), moved);
        QCOMPARE(form->ui.ScrollBar1->value(), zoom);
    }

    // The zoom is the height the page is fitted into: the least that draws it the area's width.
    void zoomToFitTheWidth_data() {
        QTest::addColumn<QSize>("page"); // upright
        QTest::addColumn<int>("turns");
        QTest::addColumn<int>("area"); // the window's width
        QTest::addColumn<int>("zoom");
        // The box is 3072 wide, the slider goes from 1 to 5000.
        QTest::newRow("portrait") << QSize(2112, 2816) << 0 << 700 << 934;
        QTest::newRow("landscape") << QSize(4000, 3000) << 0 << 700 << 525;
        // An odd number of quarter turns swaps the sides. The page counts as 2816 wide and 2112
        // high, so 700 x 2112 / 2816 = 525.
        QTest::newRow("portrait turned") << QSize(2112, 2816) << 1 << 700 << 525;
        QTest::newRow("turned back") << QSize(2112, 2816) << 3 << 1280 << 960;
        QTest::newRow("upside down") << QSize(2112, 2816) << 2 << 700 << 934;
        // A page narrower than the window is drawn at its own size, never enlarged.
        QTest::newRow("narrow page") << QSize(300, 500) << 0 << 700 << 500;
        // Wider than the box: the box's width is the most it is drawn.
        QTest::newRow("wider than the box") << QSize(8000, 1000) << 0 << 4000 << 384;
        QTest::newRow("tiny") << QSize(1, 1) << 0 << 700 << 1;
        // The page keeps its own height of 9000 because it is far narrower than the window, and
        // the slider's top value then cuts that to 5000.
        QTest::newRow("a strip") << QSize(1, 9000) << 0 << 700 << 5000;
        // 700 / 20000 is far below one pixel of height, so the lower bound of the slider applies.
        // An area of width 0 below ends at 1 in the same way.
        QTest::newRow("a long ribbon") << QSize(20000, 1) << 0 << 700 << 1;
        QTest::newRow("tall scroll") << QSize(1000, 60000) << 0 << 700 << 5000;
        QTest::newRow("no width left") << QSize(2112, 2816) << 0 << 0 << 1;
        // The window is wider than both the page and the box. The page's own width of 2112 is the
        // smallest of the three, so it is drawn at full size, 2816 high.
        QTest::newRow("huge window") << QSize(2112, 2816) << 0 << 9000 << 2816;
    }

    // The calculation depends on nothing but its arguments, so no form is needed and limits that a
    // real window would hardly reach can be tried directly.
    void zoomToFitTheWidth() {
        QFETCH(QSize, page);
        QFETCH(int, turns);
        QFETCH(int, area);
        QFETCH(int, zoom);
        QCOMPARE(zoomToFitWidth(page, turns, 3072, area, ZoomRange{1, 5000}), zoom);
    }

    void fitKeysZoomThroughTheSlider_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("turns");
        QTest::newRow("width from the pane") << "Memo1" << int(Qt::Key_W) << 0;
        QTest::newRow("width turned, from a button") << "Button1" << int(Qt::Key_W) << 1;
        QTest::newRow("height from the pane") << "Memo1" << int(Qt::Key_H) << 0;
        QTest::newRow("height turned, from the field") << "Edit1" << int(Qt::Key_H) << 1;
    }

    // Ctrl+Alt+W fits the width and brings the left edge to 0 but leaves the top alone; Ctrl+Alt+H
    // fits the height and puts the top right below the banner but leaves the left alone. Starting
    // from an odd position shows both the coordinate that is set and the one that is kept.
    void fitKeysZoomThroughTheSlider() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, turns);
        auto form = showForm(m_folder->path());
        auto *picture = form->ui.Image1;
        for (int turn = 0; turn < turns; ++turn)
            QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        picture->move(-300, 40); // wherever the user left it
        form->ui.Memo1->setPlainText(QStringLiteral("текст"));
        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(picture->height(), form->ui.ScrollBar1->value());        // ScrollBar1Change did it
        QCOMPARE(form->ui.Memo1->toPlainText(), QStringLiteral("текст")); // typed nothing
        // The page need not fill its box, so displayRect gives the part that is drawn, in the
        // box's own coordinates. Adding the position of the box makes it comparable with the
        // window's edges.
        const QRect page = picture->displayRect().translated(picture->pos());
        if (key == Qt::Key_W) {
            QCOMPARE(page.left(), 0);
            // The zoom is a whole number of pixels in height, so the width cannot always match
            // exactly. One pixel too wide is accepted, a gap at the side is not.
            QVERIFY2(page.width() >= form->width() && page.width() <= form->width() + 1,
                     qPrintable(QStringLiteral("%1 for %2").arg(page.width()).arg(form->width())));
            QCOMPARE(page.top(), 40);
        } else {
            // QRect::bottom() is the last row inside the rectangle, so the first free row is one
            // further down. The same +1 is needed for the foot of the page below.
            const int bannerFoot = form->ui.Label1->geometry().bottom() + 1;
            QCOMPARE(page.top(), bannerFoot);
            QCOMPARE(page.bottom() + 1, form->height()); // the sample is taller than the window
            QCOMPARE(page.left(), -300);
        }
    }

    // Shortcuts follow the place of a key, so a non-Latin letter is replaced by what a US keyboard
    // has on that key. The native number can be read only together with its numbering: 39 is the S
    // key under Xkb, while VirtualKey uses the letter's own code.
    void shortcutKeysGoByPlace_data() {
        using platform::KeyCodes;
        QTest::addColumn<int>("key"); // what the layout gives
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<KeyCodes>("codes");
        QTest::addColumn<uint>("native"); // the physical key in the system's numbering
        QTest::addColumn<int>("expected");
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        const KeyCodes xkb = KeyCodes::Xkb, vk = KeyCodes::VirtualKey;
        // The Russian layout on X11 (Qt itself already turns Ctrl+letter, not Alt+letter).
        QTest::newRow("alt ы") << 0x42B << alt << xkb << 39u << int(Qt::Key_S);
        // Shift makes no difference for a letter, because Qt has one key code for both cases. For
        // other keys it does, as the number sign and tilde rows show.
        QTest::newRow("alt shift Ы") << 0x42B << (alt | shift) << xkb << 39u << int(Qt::Key_S);
        QTest::newRow("ctrl alt к") << 0x41A << (ctrl | alt) << xkb << 27u << int(Qt::Key_R);
        QTest::newRow("ctrl alt ц") << 0x426 << (ctrl | alt) << xkb << 25u << int(Qt::Key_W);
        QTest::newRow("ctrl alt р") << 0x420 << (ctrl | alt) << xkb << 43u << int(Qt::Key_H);
        QTest::newRow("windows ctrl alt р")
            << 0x420 << (ctrl | alt) << vk << uint('H') << int(Qt::Key_H);
        QTest::newRow("alt э: apostrophe key")
            << 0x42D << alt << xkb << 48u << int(Qt::Key_Apostrophe);
        QTest::newRow("alt ё: grave key") << 0x401 << alt << xkb << 49u << int(Qt::Key_QuoteLeft);
        QTest::newRow("alt х: left bracket key")
            << 0x425 << alt << xkb << 34u << int(Qt::Key_BracketLeft);
        QTest::newRow("alt ю: period key") << 0x42E << alt << xkb << 60u << int(Qt::Key_Period);
        // With Shift held the result is the shifted US character: the 3 key gives the number sign,
        // not the digit.
        QTest::newRow("ctrl shift №: the 3 key")
            << 0x2116 << (ctrl | shift) << xkb << 12u << int(Qt::Key_NumberSign);
        QTest::newRow("greek alpha") << 0x391 << alt << xkb << 38u << int(Qt::Key_A);
        // What is Latin already stays: another Latin layout's letters, the Russian layout's
        // own punctuation (the period on the slash key), keys that are no characters.
        QTest::newRow("dvorak s") << int(Qt::Key_S) << alt << xkb << 47u << int(Qt::Key_S);
        // This is the same physical key as in the apostrophe row above. There a Cyrillic letter
        // was replaced; here the letter is Latin, accent included, and is kept.
        QTest::newRow("german ä") << int(Qt::Key_Adiaeresis) << alt << xkb << 48u
                                  << int(Qt::Key_Adiaeresis);
        QTest::newRow("russian period")
            << int(Qt::Key_Period) << ctrl << xkb << 61u << int(Qt::Key_Period);
        QTest::newRow("alt page down")
            << int(Qt::Key_PageDown) << alt << xkb << 117u << int(Qt::Key_PageDown);
        // Where nothing tells the place, the key stays what it was.
        QTest::newRow("key beyond the US rows") << 0x42B << alt << xkb << 94u << 0x42B;
        // The number 39 would mean the S key under Xkb, but without a numbering it says nothing,
        // so it must not be used.
        QTest::newRow("synthetic event") << 0x42B << alt << KeyCodes::None << 39u << 0x42B;
        // Windows: the virtual-key code is the US key's.
        QTest::newRow("windows alt ы") << 0x42B << alt << vk << uint('S') << int(Qt::Key_S);
        QTest::newRow("windows ctrl э") << 0x42D << ctrl << vk << 0xDEu << int(Qt::Key_Apostrophe);
        QTest::newRow("windows alt ж") << 0x416 << alt << vk << 0xBAu << int(Qt::Key_Semicolon);
        QTest::newRow("windows ctrl shift №")
            << 0x2116 << (ctrl | shift) << vk << uint('3') << int(Qt::Key_NumberSign);
        // With Shift the key gives the tilde; the X11 row for the same letter, without Shift,
        // gives the grave accent.
        QTest::newRow("windows alt shift Ё")
            << 0x401 << (alt | shift) << vk << 0xC0u << int(Qt::Key_AsciiTilde);
        QTest::newRow("windows unknown key") << 0x42B << alt << vk << 0xE2u << 0x42B;
    }

    void shortcutKeysGoByPlace() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(platform::KeyCodes, codes);
        QFETCH(uint, native);
        QFETCH(int, expected);
        QCOMPARE(platform::shortcutKey(key, Qt::KeyboardModifiers(modifiers), codes, native),
                 expected);
    }

    // Ctrl+arrow keeps its usual meaning in the text. The first word has six letters plus a space,
    // so one jump to the next word lands at position 7; with Shift the second jump selects that
    // word together with its trailing space. The picture must not move along.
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
        // Only the press is sent, so Alt counts as held. AltDown must be set by Alt alone and must
        // be gone once another key has been used together with it, or a keyboard pan would leave
        // the drag mode switched on.
        QTest::keyPress(form->ui.Memo1, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(form->Workspace.AltDown);
        QTest::keyClick(form->ui.Memo1, Qt::Key_Down, Qt::AltModifier); // a pan: another key
        QVERIFY(!form->Workspace.AltDown);
    }

    void ctrlSWithoutANameRefuses() {
        auto form = showForm(m_folder->path());
        form->ui.Button2->setFocus();
        // The answers are queued before the key is pressed, since a modal box holds up its caller
        // until someone closes it. Two boxes are expected, and texts keeps them in the order they
        // appeared.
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
        // Polling works because a modal box runs an event loop of its own, in which this timer
        // keeps firing while the click below has not yet returned. The timer is declared after
        // duringBox and so is destroyed first, which keeps the captured reference valid.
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
        // Override cursors form a stack, so each one set has to be restored. Anything left here
        // would stay over the whole application after the work is done.
        QVERIFY(!QGuiApplication::overrideCursor());

        // A failed load ends the busy cursor before its error box.
        answer.fileDialog(m_folder->filePath(QStringLiteral("missing.txt"))).errorBoxOk();
        QTest::mouseClick(form->ui.Button2, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // With a name in the workspace the save needs no dialog, and it creates the file if there is
    // none. On disk the lines are separated by CR LF with nothing added after the last one, while
    // the text in the pane keeps its plain line feeds.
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

    // An empty picture or text column means that this side must stay as it was at the start. The
    // rows show how a file is sorted: by its extension in either case, by its content when there
    // is no extension, and as a text when the extension is unknown but the bytes are text.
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
        QTest::newRow("a text type of its own") << QStringList{"notes.md"} << "Image1"
                                                << ""
                                                << "notes.md";
        QTest::newRow("no name to go by, text bytes") << QStringList{"README"} << "Image1"
                                                      << ""
                                                      << "README";
        QTest::newRow("a PDF is a picture") << QStringList{"notes.txt", "scan.pdf"} << "Memo1"
                                            << "scan.pdf"
                                            << "notes.txt";
        QTest::newRow("a PDF by its content") << QStringList{"scanned"} << "Image1"
                                              << "scanned"
                                              << "";
        // Of each kind the first in the dropped order is opened, not the first by name: q.png wins
        // over p.PNG, and a.txt over b.txt.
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
        // The sizes differ so that the size alone tells which picture was opened; the pixels are
        // left unset and do not matter. The texts below contain their own file names for the same
        // purpose.
        QImage(QSize(7, 5), QImage::Format_RGB32).save(m_folder->filePath("p.PNG"), "PNG");
        QImage(QSize(9, 4), QImage::Format_RGB32).save(m_folder->filePath("q.png"), "PNG");
        for (const char *name : {"notes.txt", "data.xyz", "a.txt", "b.txt", "notes.md", "README"})
            writeFile(m_folder->filePath(name), QByteArray("из файла ") + name);
        // Both names start with "scan", and the check of the picture size further down relies on
        // that prefix to recognise a PDF.
        for (const char *name : {"scan.pdf", "scanned"})
            writeFile(m_folder->filePath(name),
                      pdfOfPictures({QImage(QSize(9, 6), QImage::Format_RGB32)}));
        auto form = showForm(m_folder->path());
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(m_folder->filePath(name));
        QMimeData data;
        data.setUrls(urls);
        data.setText(
            urls.value(0).toString()); // as file managers offer it: the pane must not paste
        // The checks follow the drop directly, with no wait in between, so the files have to be
        // open by the time the drop event has been handled.
        QVERIFY(dropOnto(form.get(), form->findChild<QWidget *>(onto), data));

        QCOMPARE(form->Workspace.ImageFileName,
                 picture.isEmpty() ? BuiltInImageMark : m_folder->filePath(picture));
        QCOMPARE(form->Workspace.TextFileName,
                 text.isEmpty() ? NotSpecifiedMark : m_folder->filePath(text));
        // A point is 1/72 inch, so 9 x 600 / 72 = 75 and 6 x 600 / 72 = 50. The other pictures are
        // compared with the size read back from their own files.
        if (picture.startsWith("scan")) // a PDF: 9 x 6 points at 600 pixels an inch
            QCOMPARE(form->ui.Image1->pictureSize(), QSize(75, 50));
        else if (!picture.isEmpty())
            QCOMPARE(form->ui.Image1->picture().size(), QImage(m_folder->filePath(picture)).size());
        QCOMPARE(form->ui.Memo1->wholeText(),
                 text.isEmpty() ? kSampleLine : QStringLiteral("из файла ") + text);
        QVERIFY(form->ui.Label1->caption().endsWith(form->Workspace.ImageFileName));
    }

    // The byte arrays contain zeros, so each length is given explicitly; without it the array
    // would end at the first zero. Some literals are split in two because a hex escape swallows
    // all hex digits after it: "\x7f" followed directly by E would be read as one longer escape.
    void droppedFileNeitherPictureNorText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QString neither = QStringLiteral("это не изображение и не текст");
        QTest::newRow("zip") << "pages.zip" << QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10)
                             << neither;
        QTest::newRow("binary, no name to go by") << "blob"
                                                  << QByteArray("\x7f"
                                                                "ELF\x02\x01\x01\0\0\0",
                                                                10)
                                                  << neither;
        // This one is recognised as a picture, so the box must not call it unknown: it says that
        // the format cannot be read and names the type.
        QTest::newRow("a photo no decoder reads")
            << "IMG_0001.HEIC"
            << QByteArray("\0\0\0\x18"
                          "ftypheic\0\0\0\0mif1heic",
                          24)
            << QStringLiteral("изображение в формате, который программа не читает (image/heif)");
    }

    // A dropped file that is neither a picture nor a text is opened neither way: a box names
    // it, and nothing changes, so no quick save can ever write over it.
    void droppedFileNeitherPictureNorText() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const QString path = m_folder->filePath(name);
        writeFile(path, bytes);
        auto form = showForm(m_folder->path());
        // The caption is taken before the drop, so that the comparison at the end covers the whole
        // banner and not just the two file names.
        const QString banner = form->ui.Label1->caption();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        ModalAnswerer answer;
        answer.messageBox();
        QVERIFY(dropOnto(form.get(), form->ui.Memo1, data));
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts.size(), 1);
        QVERIFY2(answer.texts[0].contains(path) && answer.texts[0].contains(says),
                 qPrintable(answer.texts[0]));
        QCOMPARE(form->Workspace.TextFileName, NotSpecifiedMark);
        QCOMPARE(form->Workspace.ImageFileName, BuiltInImageMark);
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        QCOMPARE(form->ui.Label1->caption(), banner);
        QCOMPARE(readFile(path), bytes);
    }

    // The extension decides here although the bytes are plain text: a .jpg is treated as a picture
    // and fails as one, instead of being opened in the pane.
    void droppedBrokenPictureShowsTheError() {
        writeFile(m_folder->filePath("bad.jpg"), "not a picture");
        auto form = showForm(m_folder->path());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_folder->filePath("bad.jpg"))});
        ModalAnswerer answer;
        answer.errorBoxOk();
        QVERIFY(dropOnto(form.get(), form->ui.Image1, data));
        QVERIFY(answer.waitDone());
        // value(0) gives an empty string when no box appeared, so the check fails cleanly where
        // texts[0] would stop the whole run.
        QVERIFY(answer.texts.value(0).startsWith(QStringLiteral("JPEG error.")));
        QCOMPARE(form->ui.Image1->picture().size(), QSize(2112, 2816)); // the old one stays
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // The picture's failure has its own box and stops nothing else: the text dropped with it
    // opens all the same.
    void droppedBrokenPictureStillOpensTheText() {
        writeFile(m_folder->filePath("bad.jpg"), "not a picture");
        writeFile(m_folder->filePath("notes.txt"), "из файла");
        auto form = showForm(m_folder->path());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_folder->filePath("bad.jpg")),
                      QUrl::fromLocalFile(m_folder->filePath("notes.txt"))});
        ModalAnswerer answer;
        answer.errorBoxOk();
        QVERIFY(dropOnto(form.get(), form->ui.Memo1, data));
        QVERIFY(answer.waitDone());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(answer.texts.value(0).startsWith(QStringLiteral("JPEG error.")));
        QCOMPARE(form->Workspace.TextFileName, m_folder->filePath("notes.txt"));
        QCOMPARE(form->ui.Memo1->wholeText(), QStringLiteral("из файла"));
    }

    // The names are spelled out in full because a screen reader speaks exactly these words to the
    // user.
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

    // Alt+PageDown and Alt+PageUp walk through the pictures beside the open one. The order ignores
    // case and compares numbers by value: page1, page2, Page3, page10, where a plain text sort
    // would put page10 before page2. The ends do not wrap around.
    void pagesByKey() {
        const QStringList pages = writePages({"page1.png", "page2.png", "Page3.PNG", "page10.png"});
        // Neither of these may appear in the walk: notes.txt is no picture, and page4.png is a
        // directory in spite of its name.
        writeFile(m_folder->filePath("notes.txt"), "x");
        QVERIFY(QDir(m_folder->path()).mkpath("page4.png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(pages[0]);
        // A zoom and an offset unlike the defaults, so that what a page change keeps can be told
        // from what it resets.
        form->ui.ScrollBar1->setValue(1200);
        form->ui.Image1->move(-40, -300);
        form->ui.Memo1->setFocus(); // whatever has the focus
        ModalAnswerer answer;       // no box may show, not even at the ends

        // The key goes to whichever widget has the focus at that moment, as it would for a user.
        // The returned name shows where the walk stands after the key.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            return QFileInfo(form->Workspace.ImageFileName).fileName();
        };
        QCOMPARE(press(Qt::Key_PageDown), "page2.png");
        // The name alone would not prove that the picture changed. writePages marks the second
        // page at the top right, so the corner shows that this page is really the one drawn.
        QCOMPARE(drawnCorner(*form), "top-right");
        // The zoom and the left stay; the top goes back to where reading starts.
        QCOMPARE(form->ui.ScrollBar1->value(), 1200);
        QCOMPARE(form->ui.Image1->pos(), QPoint(-40, 0));
        QVERIFY(form->ui.Label1->caption().contains(pages[1]));
        QCOMPARE(press(Qt::Key_PageDown), "Page3.PNG");
        QCOMPARE(press(Qt::Key_PageDown), "page10.png");
        QCOMPARE(press(Qt::Key_PageDown), "page10.png"); // the last: nothing happens
        QCOMPARE(drawnCorner(*form), "bottom-right");
        // A page added meanwhile shows up at the next key.
        writePages({"a.png", "page11.png"});
        QCOMPARE(press(Qt::Key_PageDown), "page11.png");
        QCOMPARE(press(Qt::Key_PageUp), "page10.png");
        // From page10 four steps lead over Page3, page2 and page1 to a.png. The fifth already has
        // nowhere to go, and so has the one checked below.
        for (int i = 0; i < 5; ++i)
            press(Qt::Key_PageUp);
        QCOMPARE(press(Qt::Key_PageUp), "a.png"); // the first: stays
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(!QFile::exists(form->ResumeFilePath())); // opening never writes it
    }

    // A page that cannot be read must not block the way. Its name becomes the current one although
    // the previous picture stays visible, so the next key counts from the broken page and reaches
    // the third; counting from the visible page would meet the same error again.
    void brokenPageIsReportedAndPassed() {
        const QStringList pages = writePages({"p1.png", "p2.jpg", "p3.png"});
        // Replaces the valid image that writePages has just put there, while the name keeps its
        // place in the order.
        writeFile(pages[1], "not a picture");
        auto form = showForm(m_folder->path());
        form->OpenPicture(pages[0]);
        ModalAnswerer answer;
        answer.errorBoxOk();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText("JPEG error")});
        QCOMPARE(form->Workspace.ImageFileName, pages[1]);
        QCOMPARE(drawnCorner(*form), "top-left"); // the first page stays on screen
        // The focus comes back after the box, as a window manager gives it.
        QApplication::setActiveWindow(form.get());
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, pages[2]);
        QCOMPARE(drawnCorner(*form), "bottom-left");
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // The built-in picture has no file and so no neighbours. A page lies in the form's folder all
    // the same, so a walk that started there by mistake would show. An unchanged cacheKey means
    // that the image was neither replaced nor altered.
    void builtInPictureIgnoresPageKeys() {
        writePages({"page1.png"});
        auto form = showForm(m_folder->path());
        const qint64 shown = form->ui.Image1->reducedPicture().cacheKey();
        ModalAnswerer answer;
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp})
            QTest::keyClick(form->ui.Memo1, key, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, BuiltInImageMark);
        QCOMPARE(form->ui.Image1->reducedPicture().cacheKey(), shown);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Ctrl+R turns clockwise and Ctrl+Shift+R back. The page is 64 x 48 with its mark at the top
    // left, so the mark goes to the top right, then to the bottom right, and with Shift to the top
    // right again. Sizes and corners are checked together, because the size alone cannot tell a
    // turn from its opposite.
    void ctrlRTurnsThePicture() {
        const QStringList pages = writePages({"page1.png", "page2.png"});
        auto form = showForm(m_folder->path());
        form->OpenPicture(pages[0]);
        const QImage start = form->ui.Image1->picture();
        const auto turn = [&](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier | modifiers);
            return form->ui.Image1->displayRect().size();
        };
        QCOMPARE(turn(Qt::NoModifier), QSize(48, 64)); // the display rule on the turned size
        QCOMPARE(drawnCorner(*form), "top-right");
        QCOMPARE(turn(Qt::NoModifier), QSize(64, 48));
        QCOMPARE(drawnCorner(*form), "bottom-right");
        QCOMPARE(turn(Qt::ShiftModifier), QSize(48, 64));
        QCOMPARE(drawnCorner(*form), "top-right");
        QCOMPARE(turn(Qt::NoModifier), QSize(64, 48));
        QCOMPARE(turn(Qt::NoModifier), QSize(48, 64));
        QCOMPARE(turn(Qt::NoModifier), QSize(64, 48)); // four quarter turns: back at the start
        // Compares the whole image with the one from the start, so four turns must lose nothing at
        // all.
        QCOMPARE(form->ui.Image1->picture(), start);
        QCOMPARE(form->Workspace.AltDown, false);
        QCOMPARE(form->ui.Memo1->toPlainText(), kSampleLine); // the key typed nothing

        // The turn stays for the following pages.
        turn(Qt::NoModifier);
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, pages[1]);
        QCOMPARE(form->ui.Image1->displayRect().size(), QSize(48, 64));
        QCOMPARE(drawnCorner(*form), "bottom-right"); // its top-right corner, turned
    }

    // The box can hold a reduced decode for drawing and, when that is too small, the whole
    // picture. Decoding a whole page is costly, so a turn should do it only if the turned page is
    // drawn larger than the reduced one can supply.
    void turningALargePageCopiesOnlyWhatIsDrawn() {
        // Square: the reduced decode serves the turned page too, so only it is turned.
        const QString square = m_folder->filePath("square.jpg");
        writeFile(square, encoded(markedPicture({6400, 6400}), "jpeg"));
        auto form = showForm(m_folder->path());
        platform::PictureBox *box = form->ui.Image1;
        form->OpenPicture(square);
        const QSize reduced = box->reducedPicture().size();
        QVERIFY(!reduced.isEmpty());
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(box->reducedPicture().size(), reduced.transposed());
        QVERIFY(!box->hasWholePicture());
        // On a square page the swapped size looks the same, so only the mark's corner shows that
        // the reduced picture was turned.
        QCOMPARE(markerCorner(box->reducedPicture()), "top-right");
        // Turns back, because the turn carries over to the next picture and the tall page has to
        // start upright.
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);

        // Tall: turned, it is drawn wider than its reduced decode, so the key's own handler
        // decodes and turns the whole (under the busy cursor), never the paint that follows.
        const QString tall = m_folder->filePath("tall.jpg");
        writeFile(tall, encoded(markedPicture({800, 12800}), "jpeg"));
        form->OpenPicture(tall);
        QCOMPARE(box->reducedPicture().size(), QSize(100, 1600));
        QVERIFY(!box->hasWholePicture());
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(box->reducedPicture().size(), QSize(1600, 100));
        // Turned, the page is 12800 x 800 and is limited by the box's width: 3072 / 16 = 192 high.
        // The turned reduced picture is only 1600 wide, too little for 3072, which is why the
        // whole one is needed.
        QCOMPARE(box->displayRect().size(), QSize(3072, 192));
        QVERIFY(box->hasWholePicture());
        QVERIFY(!box->needsWholePicture());
        QCOMPARE(box->picture().size(), QSize(12800, 800));
        QCOMPARE(markerCorner(box->picture()), "top-right");
    }

    // Assistive tools read the banner's caption, literally. (That they hear it change needs a
    // real accessibility bus: the end-to-end tests show it.)
    void bannerIsReadByAssistiveTools() {
        auto form = showForm(m_folder->path());
        // Qt owns the returned interface, so it must not be deleted here. It stays valid as long
        // as the label lives and is asked again after the caption has changed.
        QAccessibleInterface *banner = QAccessible::queryAccessibleInterface(form->ui.Label1);
        QVERIFY(banner);
        QCOMPARE(banner->role(), QAccessible::StaticText);
        QCOMPARE(banner->text(QAccessible::Name), form->ui.Label1->caption());
        QCOMPARE(banner->text(QAccessible::Description), QStringLiteral("Строка состояния"));

        // An ampersand in a label's text can be taken for a mnemonic mark and vanish from the
        // accessible name. This path has one, so the test fails if it is not read out as it
        // stands.
        form->Workspace.TextFileName = QStringLiteral("/home/r&d/a.txt");
        // The name above was set directly in the workspace, so the caption has to be rebuilt
        // before it can be read.
        form->UpdateBanner();
        QCOMPARE(banner->text(QAccessible::Name),
                 bannerCaption(form->Workspace.TextFileName, BuiltInImageMark));
    }

private:
    // A folder of pages; each page is marked in another corner, so the drawn one tells which.
    QStringList writePages(const QStringList &names) {
        QStringList paths;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QImage page = markedPicture({64, 48});
            // The mark starts at the top left. Odd pages are mirrored sideways and the third and
            // fourth upside down, so pages 0 to 3 have it at the top left, top right, bottom left
            // and bottom right. After four pages the corners repeat.
            page.mirror(i % 2 == 1, i % 4 >= 2);
            paths << m_folder->filePath(names[i]);
            writeFile(paths.last(), encoded(page, "png"));
        }
        return paths;
    }

    // Grabs what the widget really paints within the page's rectangle, so turn and zoom are
    // included; asking for the stored picture would miss an error in the drawing.
    static QString drawnCorner(TForm1 &form) {
        return markerCorner(form.ui.Image1->grab(form.ui.Image1->displayRect()).toImage());
    }

    // Filled anew by init() and handed to showForm as a path, so it has to outlive the form of the
    // running test.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// The moc output is included below because a class with Q_OBJECT declared in a .cpp file needs its
// generated code in the same translation unit.
QUILLORA_TEST_MAIN(GesturesTest)
#include "tst_gestures.moc"
