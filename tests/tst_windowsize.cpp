// The resizable window: the controls follow its size, the size and the maximised state are kept
// for the next start, and the picture is drawn from device pixels on a high-density screen.
#include "app/settings/settingsstore.h"
#include "app/window/windowlayout.h"
#include "app/window/windowsizing.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/testmain.h"

#include <QJsonObject>
#include <QPainter>
#include <QScreen>

using namespace testsupport;

namespace {

const QSize kLayoutSize(700, 556);

// A page of one-pixel black and white squares: any enlarging or skipping of its pixels shows.
QImage checkerboard(QSize size) {
    QImage page(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return page;
}

} // namespace

class WindowSizeTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folders.isValid()); }

    void resizableFromTheLayoutsSizeUp() {
        auto form = showForm(m_folders.programFolder());
        QCOMPARE(form->size(), kLayoutSize);
        QCOMPARE(form->minimumSize(), kLayoutSize);
        QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(!(form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
        QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        form->resize(400, 300); // no smaller than the layout
        QCOMPARE(form->size(), kLayoutSize);
    }

    void controlsFollowTheWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("inLayout");
        QTest::addColumn<QRect>("at1920x1080");
        // The banner and both sliders stretch from where they start.
        QTest::newRow("Label1") << "Label1" << QRect(3, 1, 695, 94) << QRect(3, 1, 1915, 94);
        QTest::newRow("ScrollBar1")
            << "ScrollBar1" << QRect(5, 76, 691, 17) << QRect(5, 76, 1911, 17);
        QTest::newRow("ScrollBar2")
            << "ScrollBar2" << QRect(5, 3, 691, 13) << QRect(5, 3, 1911, 13);
        // The file buttons stay at the left.
        QTest::newRow("Button1") << "Button1" << QRect(21, 51, 96, 20) << QRect(21, 51, 96, 20);
        QTest::newRow("Button2") << "Button2" << QRect(141, 51, 96, 20) << QRect(141, 51, 96, 20);
        // What sits at the banner's right keeps its distance from the right edge.
        QTest::newRow("Button3") << "Button3" << QRect(513, 51, 168, 20)
                                 << QRect(1733, 51, 168, 20);
        QTest::newRow("Edit1") << "Edit1" << QRect(513, 24, 24, 23) << QRect(1733, 24, 24, 23);
        QTest::newRow("Button5") << "Button5" << QRect(543, 24, 23, 21) << QRect(1763, 24, 23, 21);
        QTest::newRow("Button4") << "Button4" << QRect(577, 24, 104, 21)
                                 << QRect(1797, 24, 104, 21);
        // The pane keeps its height and its distance from the bottom, and spans the width.
        QTest::newRow("Memo1") << "Memo1" << QRect(5, 352, 691, 146) << QRect(5, 876, 1911, 146);
        // The picture area stays where it is, as wide as before.
        QTest::newRow("Image1") << "Image1" << QRect(0, 0, 3072, 950) << QRect(0, 0, 3072, 950);
    }

    void controlsFollowTheWindow() {
        QFETCH(QString, name);
        QFETCH(QRect, inLayout);
        QFETCH(QRect, at1920x1080);
        auto form = showForm(m_folders.programFolder());
        auto *control = form->findChild<QWidget *>(name);
        QVERIFY(control);
        form->resize(1920, 1080);
        QCOMPARE(control->geometry(), at1920x1080);
        form->resize(1000, 700); // through a size between, then back to the smallest
        form->resize(kLayoutSize);
        QCOMPARE(control->geometry(), inLayout);
    }

    // A pane or a picture the user has moved keeps its offset from where the layout puts it.
    void movedControlsKeepTheirOffset() {
        auto form = showForm(m_folders.programFolder());
        form->ui.Memo1->move(form->ui.Memo1->pos() + QPoint(30, -40));
        form->ui.Image1->move(-200, 60);
        form->resize(1920, 1080);
        QCOMPARE(form->ui.Memo1->geometry(), QRect(35, 836, 1911, 146));
        QCOMPARE(form->ui.Image1->pos(), QPoint(-200, 60));
        form->resize(kLayoutSize);
        QCOMPARE(form->ui.Memo1->geometry(), QRect(35, 312, 691, 146));
    }

    // A window wider than the picture area widens it, so that the picture can be grabbed and
    // drawn across all of it; a wide page then shows wider than before.
    void pictureAreaReachesAcrossAWideWindow() {
        auto form = showForm(m_folders.programFolder());
        form->ui.Image1->setPicture(QImage(8000, 2000, QImage::Format_RGB32));
        form->ui.ScrollBar1->setValue(1500);
        QCOMPARE(form->ui.Image1->displayRect().size(), QSize(3072, 768));
        form->resize(3840, 2160);
        QCOMPARE(form->ui.Image1->width(), 3840);
        QCOMPARE(form->ui.Image1->displayRect().size(), QSize(3840, 960));
        form->resize(1920, 1080);
        QCOMPARE(form->ui.Image1->width(), 3072);
        QCOMPARE(form->ui.Image1->displayRect().size(), QSize(3072, 768));
    }

    void startSize_data() {
        QTest::addColumn<QSize>("kept");
        QTest::addColumn<QSize>("screenRoom");
        QTest::addColumn<QSize>("started");
        QTest::newRow("nothing kept") << QSize() << QSize(1920, 1040) << kLayoutSize;
        QTest::newRow("kept, fits") << QSize(1200, 800) << QSize(1920, 1040) << QSize(1200, 800);
        QTest::newRow("larger than the screen")
            << QSize(2500, 1400) << QSize(1920, 1040) << QSize(1920, 1040);
        QTest::newRow("smaller than the layout")
            << QSize(300, 900) << QSize(1920, 1040) << QSize(700, 900);
        QTest::newRow("damaged") << QSize(-5, 0) << QSize(1920, 1040) << kLayoutSize;
        QTest::newRow("screen smaller than the layout")
            << QSize(1200, 800) << QSize(640, 480) << kLayoutSize;
    }

    void startSize() {
        QFETCH(QSize, kept);
        QFETCH(QSize, screenRoom);
        QFETCH(QSize, started);
        QCOMPARE(startWindowSize(kept, kLayoutSize, screenRoom), started);
    }

    // Closed and started again with the same settings folder: the same size, or maximised.
    void sizeAndMaximisedStateSurviveARestart_data() {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void sizeAndMaximisedStateSurviveARestart() {
        QFETCH(bool, maximised);
        const QString settings =
            m_folders.path(QStringLiteral("settings-%1").arg(QTest::currentDataTag()));
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize normal = kLayoutSize + (room - kLayoutSize) / 2;
        {
            TForm1 form(m_folders.programFolder(), QString(), settings);
            form.WindowSize->showMainWindow();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.size(), kLayoutSize); // nothing kept yet
            form.resize(normal);
            // Kept once the resizing has settled, as after a drag of the border.
            QTRY_COMPARE(form.Settings->section(QStringLiteral("window"))
                             .toObject()
                             .value(QStringLiteral("width"))
                             .toInt(),
                         normal.width());
            if (maximised)
                form.showMaximized();
            QTRY_COMPARE(form.isMaximized(), maximised);
            form.close();
        }
        const QJsonObject kept =
            SettingsStore(settings).section(QStringLiteral("window")).toObject();
        QCOMPARE(kept.value(QStringLiteral("width")).toInt(), normal.width());
        QCOMPARE(kept.value(QStringLiteral("height")).toInt(), normal.height());
        QCOMPARE(kept.value(QStringLiteral("maximized")).toBool(), maximised);

        TForm1 again(m_folders.programFolder(), QString(), settings);
        again.WindowSize->showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.isMaximized(), maximised);
        if (!maximised)
            QCOMPARE(again.size(), normal);
        again.showNormal();
        QTRY_COMPARE(again.size(), normal);
    }

    // At a device pixel ratio of 2 the picture is drawn from device pixels: a page shown at half
    // its size in logical pixels shows every one of its pixels, not a copy reduced for the
    // logical size and enlarged. At its natural size each pixel covers 2 x 2 device pixels.
    void sharpAtDevicePixelRatio2_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("devicePixelsPerPagePixel");
        QTest::newRow("half its height") << 1536 << 1;
        QTest::newRow("its height") << 3072 << 2;
    }

    void sharpAtDevicePixelRatio2() {
        QFETCH(int, zoom);
        QFETCH(int, devicePixelsPerPagePixel);
        platform::PictureBox box;
        box.resize(kPictureAreaWidth, zoom);
        box.setPicture(checkerboard(QSize(2048, 3072))); // large enough for a reduced copy
        QVERIFY(!box.reducedPicture().isNull());

        const QRect shown(100, 200, 40, 30); // logical pixels of the box
        QImage screen(shown.size() * 2, QImage::Format_RGB32);
        screen.setDevicePixelRatio(2);
        screen.fill(Qt::red);
        box.render(&screen, QPoint(), QRegion(shown));
        const int per = devicePixelsPerPagePixel;
        const QPoint pageAt = shown.topLeft() * 2 / per; // the page pixel at the first device pixel
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const bool black = (pageAt.x() + x / per + pageAt.y() + y / per) % 2;
                const QRgb expected = black ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                if (screen.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("device pixel %1, %2 is %3")
                                         .arg(x)
                                         .arg(y)
                                         .arg(screen.pixel(x, y), 0, 16)));
            }
        }
    }

private:
    WorkFolders m_folders;
};

QUILLORA_TEST_MAIN(WindowSizeTest)
#include "tst_windowsize.moc"
