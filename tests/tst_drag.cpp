// Dragging the picture and the text pane, driven through the window as the system delivers it:
// presses land on whatever control lies on top, and moves keep the buttons held.
#include "platform/memoedit.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/testmain.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

using namespace testsupport;

namespace {

// Points in the window's client area, clear of the banner, the buttons and each other.
const QPoint kOnPicture(300, 200);
const QPoint kOnPane(300, 420);

class Mouse {
public:
    explicit Mouse(QWindow *window) : m_window(window) {}
    // Presses, moves through every step with the button held, and releases at the last point.
    void drag(QPoint from, const QList<QPoint> &steps, Qt::MouseButton button = Qt::LeftButton) {
        press(from, button);
        for (const QPoint &step : steps)
            moveTo(step);
        release(steps.isEmpty() ? from : steps.last(), button);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(m_window, button, {}, at);
    }
    void moveTo(QPoint at) { QTest::mouseMove(m_window, at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(m_window, button, {}, at);
    }

private:
    QWindow *m_window;
};

// An active window, so that key presses reach the focused control, where the window's key
// preview sees them first.
std::unique_ptr<TForm1> showActiveForm(const QString &folder) {
    auto form = showForm(folder);
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the main window did not become active");
    return form;
}

void keyOn(QWidget *focused, Qt::Key key, bool down) {
    focused->setFocus();
    if (down)
        QTest::keyPress(focused, key);
    else
        QTest::keyRelease(focused, key);
}

} // namespace

class DragTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folder.isValid()); }

    void pictureFollowsTheGrabPoint_data() {
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("100 right, 40 down") << QPoint(100, 40);
        // Nothing limits the position: the picture may leave the window, to negative places.
        QTest::newRow("far up and left") << QPoint(-900, -700);
    }

    void pictureFollowsTheGrabPoint() {
        QFETCH(QPoint, offset);
        auto form = showForm(m_folder.path());
        Mouse mouse(form->windowHandle());
        const QPoint start = form->ui.Image1->pos();
        // In several steps: the anchor must stay the press point for the whole drag.
        mouse.drag(kOnPicture,
                   {kOnPicture + offset / 4, kOnPicture + offset / 2, kOnPicture + offset});
        QCOMPARE(form->ui.Image1->pos(), start + offset);
        QVERIFY(!form->Workspace.Dragging);
        QCOMPARE(form->ui.Memo1->pos(), QPoint(5, 352));

        // After the release, moves over the picture move nothing.
        mouse.moveTo(kOnPicture + offset + QPoint(30, 30));
        QCOMPARE(form->ui.Image1->pos(), start + offset);
    }

    void paneMovesOnlyAfterAlt() {
        auto form = showActiveForm(m_folder.path());
        Mouse mouse(form->windowHandle());
        auto *memo = form->ui.Memo1;
        const QPoint start = memo->pos();

        // A plain drag in the pane selects text and moves nothing.
        mouse.drag(kOnPane, {kOnPane + QPoint(40, 10)});
        QCOMPARE(memo->pos(), start);
        QVERIFY(!form->Workspace.Dragging);

        // Alt pressed during the drag: the pane moves from then on, from the first grab point.
        mouse.press(kOnPane);
        mouse.moveTo(kOnPane + QPoint(20, -10));
        QCOMPARE(memo->pos(), start);
        keyOn(memo, Qt::Key_Alt, true);
        QVERIFY(form->Workspace.AltDown);
        mouse.moveTo(kOnPane + QPoint(30, -50));
        QCOMPARE(memo->pos(), start + QPoint(30, -50));
        mouse.moveTo(kOnPane + QPoint(-10, 5));
        QCOMPARE(memo->pos(), start + QPoint(-10, 5));
        mouse.release(kOnPane + QPoint(-10, 5));
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0)); // the picture stayed
    }

    void altDownFollowsTheKeys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("altDown");
        QTest::newRow("Alt in the pane") << "alt-down@pane" << true;
        QTest::newRow("Alt, then another key") << "alt-down@pane x-down@pane" << false;
        QTest::newRow("Alt released in the pane") << "alt-down@pane alt-up@pane" << false;
        // No key was released in the pane, so Alt still counts.
        QTest::newRow("Alt pressed and released on a button")
            << "alt-down@button alt-up@button" << true;
        QTest::newRow("any key released in the pane") << "alt-down@button x-up@pane" << false;
    }

    void altDownFollowsTheKeys() {
        QFETCH(QString, keys);
        QFETCH(bool, altDown);
        auto form = showActiveForm(m_folder.path());
        // Each step: key-down or key-up, @ the control that has the focus.
        for (const QString &step : keys.split(QLatin1Char(' '))) {
            const QStringList parts = step.split(QLatin1Char('@'));
            QWidget *target = parts[1] == QLatin1String("pane")
                                  ? static_cast<QWidget *>(form->ui.Memo1)
                                  : form->ui.Button1;
            const Qt::Key key = parts[0].startsWith(QLatin1String("alt")) ? Qt::Key_Alt : Qt::Key_X;
            keyOn(target, key, parts[0].endsWith(QLatin1String("down")));
        }
        QCOMPARE(form->Workspace.AltDown, altDown);

        Mouse mouse(form->windowHandle());
        const QPoint start = form->ui.Memo1->pos();
        mouse.drag(kOnPane, {kOnPane + QPoint(25, -15)});
        QCOMPARE(form->ui.Memo1->pos(), altDown ? start + QPoint(25, -15) : start);
    }

    void otherButtonsMoveNothing_data() {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("picture") << kOnPicture;
        QTest::newRow("pane") << kOnPane;
    }

    void otherButtonsMoveNothing() {
        QFETCH(QPoint, at);
        auto form = showActiveForm(m_folder.path());
        Mouse mouse(form->windowHandle());
        keyOn(form->ui.Memo1, Qt::Key_Alt, true);
        mouse.moveTo(at);
        form->Workspace.Dragging = true; // a left drag whose release went missing
        mouse.press(at, Qt::RightButton);
        QVERIFY(!form->Workspace.Dragging);
        mouse.moveTo(at + QPoint(50, 20));
        mouse.release(at + QPoint(50, 20), Qt::RightButton);
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
        QCOMPARE(form->ui.Memo1->pos(), QPoint(5, 352));
    }

    void bannerPressNeverReachesThePicture() {
        auto form = showForm(m_folder.path());
        Mouse mouse(form->windowHandle());
        const QPoint onBanner(300, 40); // the picture lies under the banner here
        QVERIFY(form->ui.Image1->geometry().contains(onBanner));
        mouse.press(onBanner);
        QVERIFY(!form->Workspace.Dragging);
        mouse.moveTo(onBanner + QPoint(60, 200));
        mouse.release(onBanner + QPoint(60, 200));
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
    }

    void moveWithNoButtonEndsALostDrag() {
        auto form = showForm(m_folder.path());
        auto *picture = form->ui.Image1;
        Mouse mouse(form->windowHandle());
        mouse.press(kOnPicture);
        QVERIFY(form->Workspace.Dragging);
        // The release is taken by a modal box; the next move arrives with no button held.
        QMouseEvent bareMove(QEvent::MouseMove, QPointF(kOnPicture + QPoint(40, 40)),
                             picture->mapToGlobal(QPointF(kOnPicture + QPoint(40, 40))),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &bareMove);
        QVERIFY(!form->Workspace.Dragging);
        QCOMPARE(picture->pos(), QPoint(0, 0));
        mouse.release(kOnPicture);
    }

private:
    QTemporaryDir m_folder;
};

QUILLORA_TEST_MAIN(DragTest)
#include "tst_drag.moc"
