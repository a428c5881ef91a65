// Picture adjustments: auto levels from the page's own tones, the table each setting gives and
// how it is drawn, the keys, the settings across pages and restarts, and the menu on the picture.
#include "app/adjustments/adjustments.h"
#include "app/adjustments/autolevels.h"
#include "app/adjustments/levelstable.h"
#include "app/adjustments/picturetones.h"
#include "app/linestep/linestep.h"
#include "app/ruler/readingruler.h"
#include "app/settings/settingsstore.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

using namespace testsupport;

// Declares the two value types to Qt's meta-type system, so that they can be column types in the
// test tables and be read back with QFETCH. The macro must stay outside any namespace.
Q_DECLARE_METATYPE(PictureAdjustments)
Q_DECLARE_METATYPE(ToneRanges)

char *toString(const ToneRanges &r) {
    // QCOMPARE finds this overload through the argument's type, so it has to stay in the global
    // namespace beside ToneRanges rather than move into the anonymous one below. QTest releases
    // the returned text with delete[], hence the qstrdup copy: a pointer into the temporary string
    // would dangle.
    return qstrdup(qPrintable(QStringLiteral("red %1-%2, green %3-%4, blue %5-%6")
                                  .arg(r.red.low)
                                  .arg(r.red.high)
                                  .arg(r.green.low)
                                  .arg(r.green.high)
                                  .arg(r.blue.low)
                                  .arg(r.blue.high)));
}

namespace {

const QPoint kOnPicture(300, 200); // in the window, clear of the banner, buttons and pane
const QPoint kOnPane(300, 420);

// Ink of one tone on paper of another, in lines of text: about a fifth of the page is ink.
// inkAt is a point where ink lies, paperAt one where paper does.
QImage fadedPage(QColor ink, QColor paper, QSize size = {240, 160}) {
    // Ink lines are 3 pixels high, one every 12 rows from row 10, with a margin of 10 at each
    // side. At 240 x 160 that is 12 lines of 220 pixels: 7920 of 38400, or 21 percent. The
    // rectangles lie on whole pixels and nothing is smoothed, so the page holds exactly two
    // colours.
    QImage page(size, QImage::Format_RGB32);
    page.fill(paper);
    QPainter painter(&page);
    for (int y = 10; y + 4 < size.height() - 10; y += 12)
        painter.fillRect(10, y, size.width() - 20, 3, ink);
    return page;
}
// Both points are in page coordinates and follow from fadedPage's layout: row 11 is the middle of
// the first ink line (rows 10 to 12), and row 16 lies in the paper before the next line at row 22.
// Change the line spacing there and these must change too.
const QPoint inkAt(20, 11);
const QPoint paperAt(20, 16);

QImage grey(int tone) {
    QImage page(60, 40, QImage::Format_RGB32);
    page.fill(QColor(tone, tone, tone));
    return page;
}

// Every tone of every channel somewhere: a picture the table's lookups can all be seen in.
QImage allTones(QSize size = {256, 48}) {
    // In a row 256 wide, red runs through every tone once, green does the same shifted by 85 on
    // each of three rows in turn, and blue runs backwards, shifted by the row. On wider pictures
    // blue's remainder turns negative, which qRgb puts right by keeping the low eight bits: at x
    // 300, y 0 it is -45, stored as 211.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, (x + 85 * (y % 3)) % 256, (255 - x + y) % 256));
    return picture;
}

// For grey pictures, whose three channels hold the same tones and so must get the same range.
ToneRanges sameRange(int low, int high) {
    return {{low, high}, {low, high}, {low, high}};
}

// What is on screen of the picture: the picture box's drawn rectangle.
QImage drawn(TForm1 &form) {
    // The widget is rendered afresh into a pixmap, so no wait for a repaint is needed after a key.
    // The conversion to RGB32 gives every grab the same format and an opaque alpha, so pixels
    // compare directly with qRgb values and whole grabs with each other.
    return form.ui.Image1->grab(form.ui.Image1->displayRect())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A shown window with a settings folder of its own (empty: kept for the run only).
std::unique_ptr<TForm1> showFormWithSettings(const QString &resumeFolder,
                                             const QString &settingsFolder) {
    // The parent folder is static so that it outlives the forms and is removed when the program
    // ends. The counter gives each form a recovery folder of its own, so a second window on the
    // same resume folder sees only what the resume file and the settings carry over, not the first
    // one's recovery data.
    static QTemporaryDir recoveryFolders;
    static int made = 0;
    auto form = std::make_unique<TForm1>(
        resumeFolder, recoveryFolders.filePath(QString::number(++made)), settingsFolder);
    form->show();
    // Only a warning: the test goes on, and its own checks decide whether the missing exposure
    // mattered.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window was not exposed");
    return form;
}

// What a command changes, for comparing its key with its menu entry.
struct Outcome {
    // Only the file name is kept, not the path. The defaulted comparison takes in each field, so a
    // field added here is compared at once, but outcomeOf and describe must be extended by hand.
    // The typewriter mode and the ruler are not part of it; the test that uses this checks those
    // two separately.
    QString page;
    int turns;
    int zoom;
    PictureAdjustments adjustments;
    bool operator==(const Outcome &) const = default;
};
Outcome outcomeOf(const TForm1 &form) {
    // The values come from the widgets and the tones object themselves, so the outcome is what the
    // window holds now. A command that runs later, as the menu's do, needs this called again until
    // it matches.
    return {QFileInfo(form.Workspace.ImageFileName).fileName(), form.ui.Image1->quarterTurns(),
            form.ui.ScrollBar1->value(), form.Tones->current()};
}
// Text for failure messages only. The adjustments are printed as the JSON they are stored as, so
// that a mismatch shows which field differs.
QString describe(const Outcome &o) {
    return QStringLiteral("%1, %2 turns, zoom %3, %4")
        .arg(o.page)
        .arg(o.turns)
        .arg(o.zoom)
        .arg(QString::fromUtf8(QJsonDocument(adjustmentsToJson(o.adjustments).toObject())
                                   .toJson(QJsonDocument::Compact)));
}

// The picture's menu once a right-click has opened it, or null.
QMenu *openPictureMenu(TForm1 &form, QPoint at = kOnPicture) {
    // The events go to the native window's handle rather than to a widget, so Qt picks the widget
    // under the point as it does for a real mouse. The point is therefore in window coordinates.
    QTest::mousePress(form.windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(form.windowHandle(), Qt::RightButton, {}, at);
    QMenu *menu = nullptr;
    (void)QTest::qWaitFor([&] {
        // Looked up again on each poll, because the menu may not exist yet when the release
        // returns. Waiting for it to be visible matters as well: callers go on to read, trigger or
        // close it.
        menu = form.findChild<QMenu *>(QStringLiteral("PopupMenu1"));
        return menu && menu->isVisible();
    });
    return menu;
}

} // namespace

// QTest runs each private slot as a test, except init and those ending in _data. A _data slot
// fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH by the same names and types. The tests climb from plain functions, through
// PictureTones on a bare picture box, to the whole window driven by keys and mouse. They share
// nothing but the folder that init renews.
class AdjustmentsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Runs before every test and every data row. Replacing the pointer deletes the previous
        // folder with its pages, resume file and settings, so no row can find what an earlier one
        // saved or page into its pictures.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // --- auto levels from the page's own tones ------------------------------------------------

    void autoLevelRanges_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<ToneRanges>("ranges");
        const QImage faded = fadedPage(QColor(170, 170, 170), QColor(200, 200, 200));
        QTest::newRow("faded page") << faded << sameRange(170, 200);
        // Dust and a scanner's edge: a few pixels far out must not set the range.
        QImage specks = faded;
        // 30 black pixels and 30 white ones, in the paper above the first ink line and below the
        // last. Each group is under 0.1 percent of the page's 38400 pixels, yet a plain minimum
        // and maximum would give 0 to 255 and leave the page as faded as it was.
        for (int i = 0; i < 30; ++i) {
            specks.setPixel(5 + i, 2, qRgb(0, 0, 0));
            specks.setPixel(5 + i, 157, qRgb(255, 255, 255));
        }
        QTest::newRow("specks left out") << specks << sameRange(170, 200);
        // Each channel has its own range, running from the ink's value to the paper's: red 120 to
        // 220, green 90 to 200, blue 60 to 150. Stretching each by its own range is what takes the
        // yellow out of the paper.
        QTest::newRow("brown ink on yellowed paper")
            << fadedPage(QColor(120, 90, 60), QColor(220, 200, 150))
            << ToneRanges{{120, 220}, {90, 200}, {60, 150}};
        // A blank page is not stretched into noise: at most kMaxStretch times.
        QTest::newRow("blank page") << grey(200) << sameRange(193, 206);
        // The same 13 tones wide as the row above, but moved down instead of centred, since the
        // range may not pass 255.
        QTest::newRow("white page") << grey(255) << sameRange(242, 255);
        QImage framed(280, 200, QImage::Format_ARGB32);
        // Transparent pixels have the value 0 in each channel and make up 17600 of the 56000 here,
        // nearly a third. If they were counted as black, the low end would drop to 0; the expected
        // range is that of the page alone.
        framed.fill(Qt::transparent);
        // The painter is a temporary, so it has finished by the end of this statement, before the
        // image is copied into the row.
        QPainter(&framed).drawImage(20, 20, faded);
        QTest::newRow("transparent margin") << framed << sameRange(170, 200);
        // A null image yields the whole range, which leaves tones as they are, so callers need no
        // special case for a window without a picture.
        QTest::newRow("no picture") << QImage() << sameRange(0, 255);
    }

    void autoLevelRanges() {
        QFETCH(QImage, picture);
        QFETCH(ToneRanges, ranges);
        // The leading :: is needed, because inside the class the plain name means this test slot
        // and hides the function under test.
        QCOMPARE(::autoLevelRanges(sampleHistogram(picture)), ranges);
    }

    // The page uses greys only, so even the grayscale format holds it without loss, and each row
    // can expect the very range of the original.
    void histogramOfAnyFormatAndSize_data() {
        QTest::addColumn<QImage>("picture");
        const QImage faded = fadedPage(QColor(170, 170, 170), QColor(200, 200, 200));
        for (const auto format : {QImage::Format_Grayscale8, QImage::Format_Indexed8,
                                  QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied})
            QTest::addRow("format %d", int(format)) << faded.convertToFormat(format);
        // Far more pixels than are sampled, in lines whose period a regular grid of samples
        // would keep missing: the samples must still find the ink.
        QTest::newRow("large") << fadedPage(QColor(170, 170, 170), QColor(200, 200, 200),
                                            {3000, 2400});
    }

    void histogramOfAnyFormatAndSize() {
        QFETCH(QImage, picture);
        const ToneHistogram histogram = sampleHistogram(picture);
        QVERIFY(histogram.samples > 0);
        // The sample count may pass the target by a tenth at most, which keeps the cost of the 7.2
        // million pixel page bounded. The multiplication comes before the division, so that the
        // integer arithmetic does not round the allowance away.
        QVERIFY2(histogram.samples <= quint32(kHistogramSamples) * 11 / 10,
                 qPrintable(QString::number(histogram.samples)));
        // Both ends must be exact: samples that missed the ink would give a narrow range around
        // 200, as a blank page does.
        QCOMPARE(::autoLevelRanges(histogram), sameRange(170, 200));
    }

    // --- the table each setting gives ------------------------------------------------------------

    void exactTables() {
        const platform::ToneTable::Curve straight = platform::ToneTable::straight();
        // The page's ranges are passed although auto levels is off, and must then have no effect:
        // the settings decide whether they are used at all.
        QVERIFY(levelsTable({}, sameRange(170, 200)).isIdentity()); // auto levels off: no page
        PictureAdjustments invert;
        invert.invert = true;
        const platform::ToneTable inverted = levelsTable(invert, {});
        // Checked for each of the 256 entries, since the inverted table is exact: tone v becomes
        // 255 - v, with no rounding anywhere.
        for (int v = 0; v < 256; ++v) {
            QCOMPARE(int(inverted.red[v]), 255 - v);
            QCOMPARE(int(inverted.green[v]), 255 - v);
            QCOMPARE(int(inverted.blue[v]), 255 - v);
        }
        PictureAdjustments levels;
        levels.autoLevels = true;
        // Three different ranges in one table, so that a mix-up of channels would show. Blue's is
        // the whole range, which has to come out as the straight curve.
        const platform::ToneTable stretched =
            levelsTable(levels, {{170, 200}, {90, 200}, {0, 255}});
        QCOMPARE(int(stretched.red[170]), 0);
        // Halfway through the range: (185 - 170) / (200 - 170) * 255 = 127.5, which rounds up to
        // 128.
        QCOMPARE(int(stretched.red[185]), 128);
        QCOMPARE(int(stretched.red[200]), 255);
        QCOMPARE(int(stretched.red[100]), 0);  // below the range: black
        QCOMPARE(int(stretched.green[90]), 0); // each channel by its own range
        QCOMPARE(stretched.blue, straight);    // a channel using the whole range stays
        levels.invert = true;                  // inverted after the stretch
        // The order shows in the numbers. Stretching first takes 170 to 0, and inverting makes
        // that 255. Inverting first would give 85, which lies below the range and would end as 0.
        QCOMPARE(int(levelsTable(levels, sameRange(170, 200)).red[170]), 255);
    }

    // Commands travel as int, so the enum needs no meta-type of its own. The rows fix directions
    // and fixed points rather than exact values, which leaves the curves free to be tuned as long
    // as each setting still moves tones its own way.
    void eachSettingMovesTonesItsWay_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("darker");  // tones shown darker than they are
        QTest::addColumn<QList<int>>("lighter"); // tones shown lighter
        QTest::addColumn<QList<int>>("kept");    // tones shown as they are
        using C = AdjustmentCommand;
        // Brightness holds one end still: going lighter lifts black and keeps 255, while going
        // darker, in the next row, lowers white and keeps 0.
        QTest::newRow("lighter") << int(C::Lighter) << 1 << QList<int>{} << QList<int>{0, 128}
                                 << QList<int>{255};
        // Twenty steps asked, eight taken: beyond the range a step changes nothing.
        QTest::newRow("darker, to the end")
            << int(C::Darker) << 20 << QList<int>{128, 255} << QList<int>{} << QList<int>{0};
        // More contrast pushes tones away from the middle and holds both ends, so 64 goes down and
        // 192 goes up. Other tests rely on these fixed ends when they expect pure black and white
        // after a step of contrast.
        QTest::newRow("more contrast")
            << int(C::MoreContrast) << 1 << QList<int>{64} << QList<int>{192} << QList<int>{0, 255};
        // Less contrast pulls the ends in too: black turns lighter and white darker, so no tone is
        // listed as kept.
        QTest::newRow("less contrast") << int(C::LessContrast) << 2 << QList<int>{255, 192}
                                       << QList<int>{0, 64} << QList<int>{};
        // The midtone commands bend the curve between its ends, so black and white stay where they
        // are while everything tested between them moves one way.
        QTest::newRow("lighter midtones") << int(C::LighterMidtones) << 1 << QList<int>{}
                                          << QList<int>{64, 128, 192} << QList<int>{0, 255};
        QTest::newRow("darker midtones") << int(C::DarkerMidtones) << 3 << QList<int>{64, 128, 192}
                                         << QList<int>{} << QList<int>{0, 255};
    }

    void eachSettingMovesTonesItsWay() {
        QFETCH(int, command);
        QFETCH(int, steps);
        QFETCH(QList<int>, darker);
        QFETCH(QList<int>, lighter);
        QFETCH(QList<int>, kept);
        PictureAdjustments adjustments;
        // Each step starts from the result of the one before, as repeated key presses do. Limits
        // are thus applied step by step: with 20 steps of Darker, the last 12 must return what
        // they were given.
        for (int i = 0; i < steps; ++i)
            adjustments = adjusted(adjustments, AdjustmentCommand(command));
        const platform::ToneTable table = levelsTable(adjustments, {});
        for (const int tone : darker)
            QVERIFY2(table.red[tone] < tone, qPrintable(QString::number(tone)));
        for (const int tone : lighter)
            QVERIFY2(table.red[tone] > tone, qPrintable(QString::number(tone)));
        for (const int tone : kept)
            QCOMPARE(int(table.red[tone]), tone);
        QCOMPARE(table.green, table.red); // the same curve for every channel
    }

    void greyMixesThenAppliesTheCurve() {
        PictureAdjustments adjustments;
        adjustments.grey = true;
        // Grey cannot be expressed by three separate curves, since each output depends on all
        // three inputs. The table therefore has to be tested by applying it to pixels, not by
        // reading its entries.
        platform::ToneTable table = levelsTable(adjustments, {});
        QImage colours(3, 1, QImage::Format_RGB32);
        colours.setPixel(0, 0, qRgb(255, 0, 0));
        colours.setPixel(1, 0, qRgb(0, 255, 0));
        colours.setPixel(2, 0, qRgb(40, 40, 40));
        // applyToneTable changes the image in place. The assignment shares the pixels until then
        // and Qt detaches the copy on the first write, so colours keeps the originals for the
        // second round.
        QImage shown = colours;
        platform::applyToneTable(shown, shown.rect(), table);
        QCOMPARE(shown.pixel(0, 0), qRgb(77, 77, 77));    // red's luma
        QCOMPARE(shown.pixel(1, 0), qRgb(149, 149, 149)); // green's
        QCOMPARE(shown.pixel(2, 0), qRgb(40, 40, 40));    // a grey stays
        adjustments.invert = true;                        // the curve works on the grey value
        shown = colours;
        platform::applyToneTable(shown, shown.rect(), levelsTable(adjustments, {}));
        // Red first becomes grey 77, then the inverting curve gives 255 - 77 = 178 in all three
        // channels.
        QCOMPARE(shown.pixel(0, 0), qRgb(178, 178, 178));
    }

    void translucentPixelsByTheirOwnColour() {
        PictureAdjustments invert;
        invert.invert = true;
        QImage picture(3, 1, QImage::Format_ARGB32);
        picture.setPixel(0, 0, qRgba(200, 100, 0, 255));
        picture.setPixel(1, 0, qRgba(200, 100, 0, 128));
        picture.setPixel(2, 0, qRgba(0, 0, 0, 0));
        // Premultiplied pixels hold colour times alpha: (200, 100, 0) at alpha 128 is stored as
        // about (100, 50, 0). Inverting the stored numbers would give (155, 205, 255), more than
        // the alpha allows. The table has to work on the pixel's own colour, and the result be
        // multiplied again.
        QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        platform::applyToneTable(premultiplied, premultiplied.rect(), levelsTable(invert, {}));
        const QImage shown = premultiplied.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.pixel(0, 0), qRgba(55, 155, 255, 255));
        // The alpha must survive exactly, but the colours get a tolerance of 2. At alpha 128 a
        // stored channel has only 129 levels for 256 tones, so converting there and back can shift
        // a tone by a step or two. The exact result would be (55, 155, 255).
        const QRgb half = shown.pixel(1, 0);
        QCOMPARE(qAlpha(half), 128);
        QVERIFY2(qAbs(qRed(half) - 55) <= 2 && qAbs(qGreen(half) - 155) <= 2 && qBlue(half) >= 253,
                 qPrintable(QString::number(half, 16)));
        QCOMPARE(shown.pixel(2, 0), qRgba(0, 0, 0, 0)); // nothing there stays nothing
    }

    // The one-pass draw must put every pixel where drawing and then looking up puts it, at each
    // zoom (reduced, same size, enlarged), in part of the box, at both pixel ratios, and leave
    // everything outside the part alone.
    void drawnInOnePassAsDrawnThenLookedUp_data() {
        // The target is where the whole picture goes, the part is the area to be redrawn; both are
        // in logical coordinates on a 400 x 300 canvas. The ratio multiplies them into device
        // pixels.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QRect>("part");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<bool>("grey");
        // The target starts left of and above the canvas, as for a picture dragged partly out of
        // view, so the first pixel drawn is not the first of the source.
        QTest::newRow("same size, dragged")
            << QSize(300, 200) << QRect(-37, -11, 300, 200) << QRect(0, 0, 200, 150) << 1 << false;
        // Here the part reaches beyond the target: only 333 x 233 of its 400 x 300 is covered by
        // the picture, and the rest must keep the canvas colour.
        QTest::newRow("reduced") << QSize(1000, 700) << QRect(0, 0, 333, 233)
                                 << QRect(0, 0, 400, 300) << 1 << false;
        QTest::newRow("enlarged, a part")
            << QSize(97, 61) << QRect(5, 7, 390, 250) << QRect(10, 20, 100, 80) << 1 << false;
        // 300 x 200 logical pixels at ratio 2 are 600 x 400 device pixels, just the source's size.
        // So this is a one-to-one draw although the logical sizes differ.
        QTest::newRow("ratio 2, device size")
            << QSize(600, 400) << QRect(0, 0, 300, 200) << QRect(0, 0, 400, 300) << 2 << false;
        QTest::newRow("ratio 2, enlarged")
            << QSize(211, 97) << QRect(-3, 4, 350, 260) << QRect(7, 9, 250, 130) << 2 << false;
        QTest::newRow("grey") << QSize(500, 300) << QRect(0, 0, 370, 222) << QRect(0, 0, 400, 300)
                              << 1 << true;
    }

    void drawnInOnePassAsDrawnThenLookedUp() {
        QFETCH(QSize, source);
        QFETCH(QRect, target);
        QFETCH(QRect, part);
        QFETCH(int, ratio);
        QFETCH(bool, grey);
        const QImage picture = noisePicture(source, 7);
        PictureAdjustments adjustments;
        // Inversion and contrast together give a curve that is neither straight nor a plain
        // inversion, so a tone looked up twice or not at all comes out different.
        adjustments.invert = true;
        adjustments.contrast = 2;
        adjustments.grey = grey;
        const platform::ToneTable table = levelsTable(adjustments, {});

        // Each canvas starts with the same unusual dark colour. Whatever lies outside the drawn
        // part must still have it at the end, and because the whole images are compared, a stray
        // pixel there fails the test too.
        const auto canvas = [&] {
            QImage image(QSize(400, 300) * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(qRgb(1, 2, 3));
            return image;
        };
        // The local image hides the helper function of the same name for the rest of this test.
        QImage expected = canvas(), drawn = canvas();
        {
            QPainter painter(&expected);
            // The clip and the lookup below both use the overlap of part and target. Looking up
            // the whole part would tone the bare canvas as well, for instance beside the picture
            // in the reduced row.
            painter.setClipRect(part & target);
            painter.drawImage(target, picture);
            QVERIFY(platform::toneDrawnPart(painter, part & target, table));
        }
        {
            QPainter painter(&drawn);
            // This call gets the part as it is, not cut to the target, so keeping inside the
            // picture is left to the function under test. The braces end each painter before the
            // images are compared.
            QVERIFY(platform::drawTonedPart(painter, target, picture, part, table));
        }
        QCOMPARE(drawn, expected);
    }

    // --- the settings' form ----------------------------------------------------------------------

    void settingsReadTolerantly_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PictureAdjustments>("adjustments");
        // The first value is auto levels, and the last three are contrast, brightness and gamma.
        // These have different numbers, one of them negative, so that swapped fields or a lost
        // sign would show in the round trip.
        PictureAdjustments all{true, true, true, 2, -3, 4};
        QTest::newRow("every field")
            << QJsonDocument(adjustmentsToJson(all).toObject()).toJson() << all;
        // Values beyond the range are brought to its nearest end, so 99 becomes 8 and -99 becomes
        // -8. A gamma of 8 is on the limit and stays.
        QTest::newRow("out of range")
            << QByteArray(R"({"contrast": 99, "brightness": -99, "gamma": 8})")
            << PictureAdjustments{false, false, false, 8, -8, 8};
        // Values of the wrong type are not converted: "yes" and 1 do not count as true, nor "2" as
        // a number. Each such field falls back to its default.
        QTest::newRow("mistyped") << QByteArray(R"({"invert": "yes", "contrast": "2", "grey": 1})")
                                  << PictureAdjustments();
        QTest::newRow("not an object") << QByteArray("[true, 2]") << PictureAdjustments();
        QTest::newRow("fields missing") << QByteArray(R"({"autoLevels": true})")
                                        << PictureAdjustments{true, false, false, 0, 0, 0};
    }

    void settingsReadTolerantly() {
        QFETCH(QByteArray, json);
        QFETCH(PictureAdjustments, adjustments);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        // The array has to be passed on as an array. Asking a document that holds one for its
        // object gives an empty object, and the row would then only repeat the case of missing
        // fields.
        const QJsonValue value =
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        QVERIFY(adjustmentsFromJson(value) == adjustments);
    }

    // --- the class, with only a picture box and a settings store ------------------------------

    void followsTheBoxAndKeepsWhatIsSet() {
        // The box and the store are declared before the tones that are built on them, so they are
        // destroyed after them.
        platform::PictureBox box;
        box.resize(240, 160);
        SettingsStore settings{QString()};
        PictureTones tones(box, settings);
        QSignalSpy changed(&tones, &PictureTones::changed);
        box.setPicture(fadedPage(QColor(170, 170, 170), QColor(200, 200, 200)));
        tones.run(AdjustmentCommand::AutoLevels);
        // Setting a picture has not raised the signal; the single emission comes from the command.
        QCOMPARE(changed.size(), 1);
        QVERIFY(tones.pageTones() == sameRange(170, 200));
        QVERIFY(box.toneTable() == levelsTable(tones.current(), sameRange(170, 200)));
        // Another page: its own tones, with no call but the box's.
        box.setPicture(fadedPage(QColor(90, 80, 70), QColor(150, 140, 130)));
        const ToneRanges second{{90, 150}, {80, 140}, {70, 130}};
        QVERIFY(tones.pageTones() == second);
        QVERIFY(box.toneTable() == levelsTable(tones.current(), second));
        QCOMPARE(changed.size(), 1); // the page's adjustments did not change

        // A second object on the same store plays the part of a restart: it must read back from
        // the store what the first one put there. The box still shows the second page, so the
        // restored auto levels must use that page's ranges.
        PictureTones again(box, settings);
        again.restore();
        QVERIFY(again.current() == tones.current());
        QVERIFY(box.toneTable() == levelsTable(tones.current(), second));
    }

    // --- in the window
    // -----------------------------------------------------------------------------

    void keysWorkWhateverHasTheFocus_data() {
        // The rows spread the keys over a text pane, a line field, buttons and a slider. These
        // widgets treat keys in different ways of their own, and the shortcut has to win in each.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("command");
        using C = AdjustmentCommand;
        QTest::newRow("Ctrl+L in the pane") << "Memo1" << int(Qt::Key_L) << int(C::AutoLevels);
        QTest::newRow("Ctrl+I in the separator field")
            << "Edit1" << int(Qt::Key_I) << int(C::Invert);
        QTest::newRow("Ctrl+G on a button") << "Button1" << int(Qt::Key_G) << int(C::Grey);
        QTest::newRow("Ctrl+] on the zoom slider")
            << "ScrollBar1" << int(Qt::Key_BracketRight) << int(C::MoreContrast);
        QTest::newRow("Ctrl+[ in the pane")
            << "Memo1" << int(Qt::Key_BracketLeft) << int(C::LessContrast);
        QTest::newRow("Ctrl+. in the separator field")
            << "Edit1" << int(Qt::Key_Period) << int(C::Lighter);
        QTest::newRow("Ctrl+, in the pane") << "Memo1" << int(Qt::Key_Comma) << int(C::Darker);
        QTest::newRow("Ctrl+9 in the pane") << "Memo1" << int(Qt::Key_9) << int(C::LighterMidtones);
        QTest::newRow("Ctrl+8 on a button")
            << "Button4" << int(Qt::Key_8) << int(C::DarkerMidtones);
    }

    void keysWorkWhateverHasTheFocus() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, command);
        auto form = showForm(m_folder->path());
        const QString separator = form->ui.Edit1->text();
        // Found by object name, which is what the focus column holds.
        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        // One press must amount to one step from the defaults. A key handled twice would undo a
        // switch such as Invert, or move a setting by two steps.
        QVERIFY(form->Tones->current() == adjusted({}, AdjustmentCommand(command)));
        // The page's ranges are optional. With no value the default ranges are used, which do no
        // harm where auto levels is off, because the table then ignores them.
        QVERIFY(
            form->ui.Image1->toneTable() ==
            levelsTable(form->Tones->current(), form->Tones->pageTones().value_or(ToneRanges())));
        // The key went no further: nothing typed, nothing else done.
        QCOMPARE(form->ui.Memo1->toPlainText(), kSampleLine);
        QCOMPARE(form->ui.Edit1->text(), separator);
        // The slider's starting value. It and the picture's position would change if the focused
        // widget or the window also acted on the key.
        QCOMPARE(form->ui.ScrollBar1->value(), 950);
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
    }

    void fadedPageSpreadOnScreen() {
        const QString path = m_folder->filePath("faded.png");
        writeFile(path, encoded(fadedPage(QColor(170, 170, 170), QColor(200, 200, 200)), "png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        // Taken before the key, this shows that the page is drawn unscaled and unchanged, so inkAt
        // and paperAt, which are page coordinates, hit ink and paper in the grab.
        QCOMPARE(drawn(*form).pixel(inkAt), qRgb(170, 170, 170));
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_L, Qt::ControlModifier);
        const QImage shown = drawn(*form);
        // The page starts with 30 tones between ink and paper. The full stretch would make that
        // 255; asking for 150 proves a clear spread without tying this test to the exact table.
        QVERIFY2(qGray(shown.pixel(paperAt)) - qGray(shown.pixel(inkAt)) >= 150,
                 qPrintable(QStringLiteral("ink %1, paper %2")
                                .arg(qGray(shown.pixel(inkAt)))
                                .arg(qGray(shown.pixel(paperAt)))));
    }

    void invertIsExactOnScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("zoom");
        QTest::newRow("natural size") << QSize(256, 48) << 950;
        // Scaling blends neighbouring pixels into tones of its own, so this row shows that the
        // inversion holds for the pixels as drawn, not just for those of the file.
        QTest::newRow("scaled down") << QSize(256, 48) << 30;
        // Large enough to be looked up in bands, by a second thread when one is free.
        QTest::newRow("large part") << QSize(690, 540) << 950;
    }

    void invertIsExactOnScreen() {
        QFETCH(QSize, size);
        QFETCH(int, zoom);
        const QString path = m_folder->filePath("tones.png");
        writeFile(path, encoded(allTones(size), "png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        form->ui.ScrollBar1->setValue(zoom);
        // The reference is the screen before the key, not the file, so the same scaling is in both
        // grabs and the inversion is the only difference.
        const QImage before = drawn(*form);
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_I, Qt::ControlModifier);
        const QImage after = drawn(*form);
        // Must come before the loops, which use the first grab's size to read pixels from the
        // second.
        QCOMPARE(after.size(), before.size());
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                const QRgb was = before.pixel(x, y);
                const QRgb expected = qRgb(255 - qRed(was), 255 - qGreen(was), 255 - qBlue(was));
                // A plain comparison that fails only on a mismatch, since a QCOMPARE for each of
                // up to some 370000 pixels would be slow. The message names the first wrong pixel
                // with both colours in hex.
                if (after.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("at %1,%2: %3 shown for %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(after.pixel(x, y), 0, 16)
                                         .arg(was, 0, 16)));
            }
    }

    void resetKeyShowsThePageAsItIs() {
        const QString path = m_folder->filePath("tones.png");
        writeFile(path, encoded(allTones(), "png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        const QImage asItIs = drawn(*form);
        form->ui.Memo1->setFocus();
        // One key for each of the six settings: auto levels, invert, grey, contrast, brightness
        // and midtones. A reset that forgot one of them would leave it in the checks below.
        for (const Qt::Key key :
             {Qt::Key_L, Qt::Key_I, Qt::Key_G, Qt::Key_BracketRight, Qt::Key_Period, Qt::Key_8})
            QTest::keyClick(form->ui.Memo1, key, Qt::ControlModifier);
        // Without this the last comparison would prove nothing, for it would also pass if the keys
        // had not reached the picture.
        QVERIFY(drawn(*form) != asItIs);
        QTest::keyClick(form->ui.Memo1, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(form->Tones->current().isNeutral());
        QVERIFY(form->ui.Image1->toneTable().isIdentity());
        QCOMPARE(drawn(*form), asItIs);
        // The reset has to reach the store as well, as the full set of neutral values. Otherwise
        // the old adjustments would be back at the next start.
        QCOMPARE(form->Settings->section("adjustments"), adjustmentsToJson({}));
        QCOMPARE(form->ui.Memo1->toPlainText(), kSampleLine);
    }

    void keptAcrossPagesAndRestarts() {
        const QString page1 = m_folder->filePath("page1.png");
        const QString page2 = m_folder->filePath("page2.png");
        writeFile(page1, encoded(fadedPage(QColor(170, 170, 170), QColor(200, 200, 200)), "png"));
        writeFile(page2, encoded(fadedPage(QColor(90, 80, 70), QColor(150, 140, 130)), "png"));
        // Read before any window opens the pages. The files are compared again after closing and
        // after the restart, since adjustments are for display and must not be written into the
        // pictures.
        const QByteArray bytes1 = readFile(page1), bytes2 = readFile(page2);
        const QString text = m_folder->filePath("notes.txt");
        const QString settings = m_folder->filePath("config");
        {
            auto form = showFormWithSettings(m_folder->path(), settings);
            form->OpenPicture(page1);
            form->ui.Memo1->setFocus();
            QTest::keyClick(form->ui.Memo1, Qt::Key_L, Qt::ControlModifier);
            QTest::keyClick(form->ui.Memo1, Qt::Key_BracketRight, Qt::ControlModifier);
            // Measured from the file's own tones: the step of contrast taken just before must not
            // feed back into the ranges.
            QVERIFY(form->Tones->pageTones() == sameRange(170, 200));
            // The next page keeps the adjustments, with auto levels from its own tones.
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
            QCOMPARE(form->Workspace.ImageFileName, page2);
            QVERIFY(form->Tones->pageTones() == (ToneRanges{{90, 150}, {80, 140}, {70, 130}}));
            const QImage shown = drawn(*form);
            // Auto levels takes ink (90, 80, 70) to 0 and paper (150, 140, 130) to 255 in each
            // channel. The extra step of contrast leaves these two ends alone, so both colours are
            // exact.
            QCOMPARE(shown.pixel(inkAt), qRgb(0, 0, 0));
            QCOMPARE(shown.pixel(paperAt), qRgb(255, 255, 255));
            // A save writes the resume file as ever: its two lines, nothing of the adjustments.
            form->Workspace.TextFileName = text;
            form->Memo1DblClick();
            QCOMPARE(readFile(form->ResumeFilePath()), (text + "\r\n" + page2 + "\r\n").toUtf8());
        } // closed: what is pending is written
        QCOMPARE(readFile(page1), bytes1);
        QCOMPARE(readFile(page2), bytes2);

        // The first window must be gone by now, hence the block above: closing it writes the
        // pending settings that this one reads. Both folders are the same as before, the recovery
        // folder is a new one.
        auto again = showFormWithSettings(m_folder->path(), settings);
        QCOMPARE(again->Workspace.ImageFileName, page2); // reopened from the resume file
        PictureAdjustments expected;
        expected.autoLevels = true;
        expected.contrast = 1;
        QVERIFY(again->Tones->current() == expected);
        QCOMPARE(drawn(*again).pixel(inkAt), qRgb(0, 0, 0));
        QCOMPARE(readFile(page2), bytes2);
    }

    void menuListsEveryCommandWithItsKey() {
        auto form = showForm(m_folder->path());
        form->ui.Memo1->setFocus();
        // Inverting by key first makes one switch in the menu differ from the others, so the
        // listing also shows that the check marks follow the current state.
        QTest::keyClick(form->ui.Memo1, Qt::Key_I, Qt::ControlModifier);
        QMenu *menu = openPictureMenu(*form);
        QVERIFY(menu);
        QStringList listed;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                listed << QStringLiteral("--");
                continue;
            }
            // Each entry becomes one line of text: its name, its key, [x] or [ ] for a switch, and
            // (off) when disabled. One comparison then covers wording, order, grouping, keys and
            // states.
            QString entry = action->text();
            if (!action->shortcut().isEmpty())
                entry += " " + action->shortcut().toString(QKeySequence::PortableText);
            if (action->isCheckable())
                entry += action->isChecked() ? " [x]" : " [ ]";
            if (!action->isEnabled())
                entry += " (off)";
            listed << entry;
        }
        // A command added to the menu has to be added here in its place. The portable key names
        // keep the list the same on every platform.
        const QStringList expected = {
            "Открыть фото",
            "Следующая страница Alt+PgDown (off)", // the built-in page has no folder
            "Предыдущая страница Alt+PgUp (off)",
            "--",
            "Повернуть по часовой стрелке Ctrl+R",
            "Повернуть против часовой стрелки Ctrl+Shift+R",
            "Крупнее Ctrl++",
            "Мельче Ctrl+-",
            "По ширине Ctrl+Alt+W",
            "По высоте Ctrl+Alt+H",
            "--",
            "Автоуровни Ctrl+L [ ]",
            "Негатив Ctrl+I [x]",
            "Оттенки серого Ctrl+G [ ]",
            "Контраст больше Ctrl+]",
            "Контраст меньше Ctrl+[",
            "Светлее Ctrl+.",
            "Темнее Ctrl+,",
            "Полутона светлее (гамма) Ctrl+9",
            "Полутона темнее (гамма) Ctrl+8",
            "Сбросить настройки изображения Ctrl+0",
            "--",
            "Следующая строка Alt+Return",
            "Предыдущая строка Alt+Shift+Return",
            "Режим пишущей машинки Ctrl+Alt+Return [ ]",
            "Линейка для чтения Ctrl+Alt+R [ ]",
        };
        QCOMPARE(listed, expected);
        QTest::keyClick(menu, Qt::Key_Escape);
        // The menu object has to disappear after closing, not merely hide: other tests take a
        // PopupMenu1 under the form as the sign that the menu has opened.
        QTRY_VERIFY(!form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));
    }

    void eachMenuCommandDoesWhatItsKeyDoes() {
        QStringList pages;
        // Three pages, so that from the middle one both the next and the previous page exist.
        for (const char *name : {"p1.png", "p2.png", "p3.png"}) {
            pages << m_folder->filePath(name);
            writeFile(pages.last(), encoded(markedPicture({64, 48}), "png"));
        }
        auto byMenu = showForm(m_folder->path());
        auto byKey = showForm(m_folder->path());
        QMenu *menu = openPictureMenu(*byMenu);
        QVERIFY(menu);
        // Texts and keys are copied out because the actions belong to a menu that goes away once
        // closed. Each command below opens a new menu and looks its action up by text.
        QList<QPair<QString, QKeySequence>> entries;
        for (const QAction *action : menu->actions())
            if (!action->shortcut().isEmpty())
                entries << qMakePair(action->text(), action->shortcut());
        menu->close();
        // Guards against an empty or shortened list, with which the loop below would pass without
        // testing much. Entries that have no key, such as the one that opens a photo, are not in
        // it.
        QVERIFY(entries.size() >= 15);
        // The line steps move by the page's own lines, which this page has not: their menu
        // entries are tried with the line step's own tests; the mode's switch here.
        const QStringList lineStep = {QStringLiteral("Следующая строка"),
                                      QStringLiteral("Предыдущая строка")};
        const QString typewriter = QStringLiteral("Режим пишущей машинки");
        const QString ruler = QStringLiteral("Линейка для чтения");
        for (const auto &[text, key] : entries) {
            if (lineStep.contains(text))
                continue;
            // These two switches change nothing that Outcome records, so the comparison between
            // the windows could not see them. They are triggered from the menu and checked on the
            // objects they switch.
            if (text == typewriter || text == ruler) {
                QMenu *opened = openPictureMenu(*byMenu);
                QVERIFY(opened);
                for (QAction *candidate : opened->actions())
                    if (candidate->text() == text)
                        candidate->trigger();
                opened->close();
                if (text == typewriter)
                    QTRY_VERIFY(byMenu->LineSteps->typewriter());
                else
                    QTRY_VERIFY(byMenu->Ruler->isOn());
                continue;
            }
            // From the middle page, with some adjustments: every command has something to change.
            for (TForm1 *form : {byMenu.get(), byKey.get()}) {
                form->OpenPicture(pages[1]);
                // Contrast, brightness and gamma at 1 are away from neutral, so that the reset has
                // something to undo, and away from the limit of 8, so that each step can still
                // move.
                form->Tones->set({false, false, false, 1, 1, 1});
            }
            // Taken from the window that is driven by the key, for the check at the end that the
            // command had any effect.
            const Outcome before = outcomeOf(*byKey);
            QMenu *opened = openPictureMenu(*byMenu);
            QVERIFY(opened);
            QAction *action = nullptr;
            for (QAction *candidate : opened->actions())
                if (candidate->text() == text)
                    action = candidate;
            QVERIFY(action);
            action->trigger();
            opened->close();
            byKey->ui.Memo1->setFocus();
            // The key comes from the menu entry itself, so this also proves that the shortcut
            // shown there is the one that works. Only the first chord is sent, which is the whole
            // of a single-chord shortcut.
            QTest::keyClick(byKey->ui.Memo1, key[0].key(), key[0].keyboardModifiers());
            // The menu's command runs once the menu has gone.
            QTRY_VERIFY2(outcomeOf(*byMenu) == outcomeOf(*byKey),
                         qPrintable(text + ": " + describe(outcomeOf(*byMenu)) + " by the menu, " +
                                    describe(outcomeOf(*byKey)) + " by " + key.toString()));
            // Two windows that both ignored the command would agree with each other, so agreement
            // alone is not enough.
            QVERIFY2(!(outcomeOf(*byKey) == before), qPrintable(text + " did nothing"));
        }
    }

    void rightPressStopsTheDragAndDraggingIsUnchanged() {
        auto form = showForm(m_folder->path());
        form->Tones->set({true, true, true, 2, 1, -1});
        QWindow *window = form->windowHandle();
        // Left press, then a right click: the drag ends (as ever) and the menu opens.
        QTest::mousePress(window, Qt::LeftButton, {}, kOnPicture);
        // Confirms that a drag is under way, without which its end after the right click would
        // show nothing.
        QVERIFY(form->Workspace.Dragging);
        QMenu *menu = openPictureMenu(*form);
        QVERIFY(menu);
        QVERIFY(!form->Workspace.Dragging);
        menu->close();
        // The left button is released only now, after the menu has closed. This late release must
        // neither move the picture nor start anything.
        QTest::mouseRelease(window, Qt::LeftButton, {}, kOnPicture);
        QCOMPARE(form->ui.Image1->pos(), QPoint(0, 0));
        QTRY_VERIFY(!form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));

        // A right press that moves on is no click: no menu, whose entries would take the release.
        QTest::mousePress(window, Qt::RightButton, {}, kOnPicture);
        QTest::mouseMove(window, kOnPicture + QPoint(30, 12));
        QTest::mouseRelease(window, Qt::RightButton, {}, kOnPicture + QPoint(30, 12));
        // Lets pending events run for a moment, so that a menu opened with a delay would be there
        // to be found by the next line.
        QTest::qWait(50);
        QVERIFY(!form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));

        // With the adjustments on, a left drag moves the picture exactly as without them.
        QTest::mousePress(window, Qt::LeftButton, {}, kOnPicture);
        // Four moves of (25, 10) add up to (100, 40), and the picture must have moved by exactly
        // that. A step counted twice or lost would show in the position.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, kOnPicture + QPoint(25, 10) * step);
        QTest::mouseRelease(window, Qt::LeftButton, {}, kOnPicture + QPoint(100, 40));
        QCOMPARE(form->ui.Image1->pos(), QPoint(100, 40));
        QVERIFY(!form->Workspace.Dragging);
    }

    // Systems send a click's menu request at the press (X11) or after the release (Windows);
    // the menu opens at the release of a click either way, where the picture is.
    void pictureMenuOpensAtAClickWhateverTheOrder_data() {
        // The events column holds the steps in the order they are sent, so one test body can play
        // each platform's order. The two orders differ only in where the request comes.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("opens");
        const QStringList atPress = {"press", "request", "release"};
        const QStringList afterRelease = {"press", "release", "request"};
        QTest::newRow("picture, request at the press") << "picture" << atPress << true;
        QTest::newRow("picture, request after the release") << "picture" << afterRelease << true;
        QTest::newRow("banner, request after the release") << "banner" << afterRelease << true;
        QTest::newRow("bare window, request after the release") << "window" << afterRelease << true;
        QTest::newRow("picture, moved on before the release")
            << "picture" << QStringList{"press", "move", "release", "request"} << false;
        // The same events that open the menu elsewhere must not open it from a button, while the
        // menu key in the next row does, even with the focus there.
        QTest::newRow("a button's right-click") << "button" << afterRelease << false;
        QTest::newRow("menu key with the focus on a button")
            << "button" << QStringList{"key"} << true;
    }

    void pictureMenuOpensAtAClickWhateverTheOrder() {
        QFETCH(QString, target);
        QFETCH(QStringList, events);
        QFETCH(bool, opens);
        auto form = showForm(m_folder->path());
        QWidget *widget = form.get();
        QPoint at = kOnPicture;
        if (target == "picture") {
            widget = form->ui.Image1;
            // The events are sent to the widget directly, so the point has to be in its own
            // coordinates; it is still the same spot of the window.
            at = widget->mapFrom(form.get(), kOnPicture);
        } else if (target == "banner") {
            widget = form->ui.Label1;
            at = widget->rect().center();
        } else if (target == "button") {
            widget = form->ui.Button1;
            at = widget->rect().center();
            widget->setFocus();
        } else {
            // Moves the picture's corner to (350, 250), leaving the click point at (300, 200) on
            // the window itself. The check below makes sure that no other child lies there either.
            form->ui.Image1->move(kOnPicture + QPoint(50, 50)); // dragged away from there
        }
        QVERIFY(target != "window" || !form->childAt(at));
        // Sent one by one to the widget, as the platform's window would pass them on.
        QPoint last = at;
        for (const QString &step : events) {
            if (step == "request" || step == "key") {
                // The request is made at the last mouse position, so after a move it comes from
                // the new place. The menu key sends a request with the keyboard as its reason and
                // no mouse events at all.
                QContextMenuEvent request(step == "key" ? QContextMenuEvent::Keyboard
                                                        : QContextMenuEvent::Mouse,
                                          last, widget->mapToGlobal(last));
                QApplication::sendEvent(widget, &request);
                continue;
            }
            if (step == "move")
                last += QPoint(30, 12);
            const QEvent::Type type = step == "press"  ? QEvent::MouseButtonPress
                                      : step == "move" ? QEvent::MouseMove
                                                       : QEvent::MouseButtonRelease;
            // A move reports no button as its cause but has the right one still held; a release
            // names the right button but no longer has it held. Code that tells a click from a
            // drag depends on this difference.
            QMouseEvent mouse(type, last, widget->mapToGlobal(last),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton,
                              Qt::NoModifier);
            QApplication::sendEvent(widget, &mouse);
        }
        QMenu *menu = nullptr;
        // A menu that should open gets up to five seconds and ends the wait as soon as it shows.
        // One that should not can only be waited out, so those rows take 100 ms.
        const bool shown = QTest::qWaitFor(
            [&] {
                menu = form->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
                return menu && menu->isVisible();
            },
            opens ? 5000 : 100);
        QCOMPARE(shown, opens);
        if (menu)
            menu->close();
        QTRY_VERIFY(!form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));
    }

    void paneKeepsItsOwnMenu() {
        auto form = showForm(m_folder->path());
        // The pane's menu runs its own loop: look at it from inside and close it.
        QString shown;
        QTimer look;
        // The pane's menu blocks in an event loop of its own, so nothing after the click runs
        // until it closes. The timer still fires inside that loop, notes which menu is up and
        // closes it, which lets the test go on. It must be started before the click.
        connect(&look, &QTimer::timeout, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                shown = popup->objectName() == QStringLiteral("PopupMenu1")
                            ? QStringLiteral("the picture's menu")
                            : QStringLiteral("the pane's menu");
                popup->close();
            }
        });
        look.start(20);
        QTest::mousePress(form->windowHandle(), Qt::RightButton, {}, kOnPane);
        QTest::mouseRelease(form->windowHandle(), Qt::RightButton, {}, kOnPane);
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, QStringLiteral("the pane's menu"));
        QVERIFY(!form->findChild<QMenu *>(QStringLiteral("PopupMenu1")));
        QCOMPARE(form->ui.Memo1->toPlainText(), kSampleLine);
    }

private:
    // The current test's folder, replaced by init. Windows are local to each test, so they are
    // closed before their folder is deleted.
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(AdjustmentsTest)
#include "tst_adjustments.moc"
