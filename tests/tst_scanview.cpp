// Opening pictures into the picture area, the display rule and the zoom slider.
#include "app/scanview/pageorder.h"
#include "app/scanview/wholepicture.h"
#include "platform/bannerlabel.h"
#include "platform/fileerrors.h"
#include "platform/messagebox.h"
#include "platform/picturebox.h"
#include "platform/pictureloader.h"
#include "platform/picturetone.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Drives the picture area of the form from outside and checks what it shows: how pictures are
// opened, sized, zoomed, turned, repainted and reported when they fail. Most tests write a
// generated picture into a temporary folder, build the form on that folder, open the file through
// the button or directly, then compare sizes, pixels, banner text and message boxes. The folder is
// the one state the tests share, and it is replaced before each run. Answers to modal dialogs have
// to be set up before the action that raises them, because that action does not return until the
// dialog closes.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// 32 × 24: the left half red, the right half blue.
QImage halvesPicture(int width = 32, int height = 24) {
    // The whole picture is blue first and the left half is painted over, so an odd width gives the
    // extra column to blue.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(kBlue);
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the picture when it is returned.
    QPainter(&picture).fillRect(0, 0, width / 2, height, kRed);
    return picture;
}

// Qt has no GIF encoder: one red pixel, by hand.
const QByteArray kRedPixelGif = QByteArray::fromHex("474946383961010001008000"
                                                    "00ff00000000ff2c000000000100010000"
                                                    "02024401003b");

// A JPEG whose frame header claims another size than its data hold.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    // FF C0 marks the frame header of a baseline JPEG. A progressive file uses another marker, so
    // the search finds none there and the run stops instead of patching the wrong bytes.
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    if (frame < 0)
        qFatal("no baseline frame header");
    // From the marker on come two bytes of marker, two of length and one of precision, so the
    // height starts at offset 5 and the width at 7, high byte first. A height of 30000 is 0x7530
    // and is written as 75 30.
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

// A page of grey bands and dark strokes: detail at every scale, as a photographed page has.
QImage texturedPage(QSize size) {
    QImage page(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // RGB32 keeps one 32-bit value per pixel, so a scan line can be written as an array of
        // QRgb. This is much faster than setPixel on pages of over ten million pixels.
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The remainder and the factor apply from left to right: (0 to 4) * 40 + 40 gives 40,
            // 80, 120, 160 or 200. Both band and 255 - band therefore stay within a colour
            // channel.
            const int band = (x / 37 + y / 53) % 5 * 40 + 40;
            // Seven and 61 have no common factor, so any 61 neighbouring pixels of a row hold
            // exactly four stroke pixels, and the strokes run slanted from row to row.
            const bool stroke = (x * 7 + y * 3) % 61 < 4;
            line[x] = stroke ? qRgb(20, 20, 30) : qRgb(band, 255 - band, (x + y) % 256);
        }
    }
    return page;
}

// The mean colour of each block of a picture, as one picture of the block means.
QImage blockMeans(const QImage &picture, int block) {
    // The division drops an incomplete block at the right and bottom edges, so the inner loops
    // stay within the picture. A 803 × 12805 picture in blocks of 32 gives 25 × 400 means.
    QImage means(picture.width() / block, picture.height() / block, QImage::Format_RGB32);
    for (int by = 0; by < means.height(); ++by) {
        for (int bx = 0; bx < means.width(); ++bx) {
            qint64 r = 0, g = 0, b = 0;
            for (int y = by * block; y < (by + 1) * block; ++y) {
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    const QRgb p = picture.pixel(x, y);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            }
            // The sums cover block * block pixels, 1024 of them for a block of 32, and the
            // division truncates each mean to a whole channel value.
            const qint64 n = qint64(block) * block;
            means.setPixel(bx, by, qRgb(int(r / n), int(g / n), int(b / n)));
        }
    }
    return means;
}

// The two figures catch different faults: the mean shows a drift over the whole picture, while the
// largest shows a single bad spot that the mean would hide.
struct Difference {
    double mean = 0; // over every channel of every pixel
    int largest = 0;
};

// Walks the size of the first picture, so the second must be at least as large, and neither side
// of the first may be zero or the mean would divide zero by zero.
Difference differenceOf(const QImage &a, const QImage &b) {
    Difference difference;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int channel : {qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                      qAbs(qBlue(p) - qBlue(q))}) {
                sum += channel;
                difference.largest = qMax(difference.largest, channel);
            }
        }
    }
    // The factor 3.0 counts the three channels and makes the whole product floating point, so a
    // large picture cannot overflow it.
    difference.mean = double(sum) / (3.0 * a.width() * a.height());
    return difference;
}

// The picture's name is on the third line of the banner. With fewer lines value() gives an empty
// string, so a missing line fails the comparison instead of reading out of range.
QString bannerPictureLine(TForm1 &form) {
    return platform::BannerLabel::captionLines(form.ui.Label1->caption()).value(2);
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot of the same name ending
// in _data. Rows and tests do not build on one another: those that need a form make their own and
// lose it on return.
class ScanViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Qt Test calls init() before each test and each data row. Replacing the pointer deletes
        // the previous folder with its files, so a name used by one row cannot be found by the
        // next.
        m_folder.reset(new QTemporaryDir);
        QVERIFY(m_folder->isValid());
    }

    void displayRule_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QSize>("drawn");
        // The height decides here: 2112 * 950 / 2816 is 712.5, cut to 712. In the same way 2815
        // gives 2111.25, cut to 2111.
        QTest::newRow("built-in at start") << QSize(2112, 2816) << 950 << QSize(712, 950);
        QTest::newRow("built-in at 2000") << QSize(2112, 2816) << 2000 << QSize(1500, 2000);
        QTest::newRow("built-in at 2815") << QSize(2112, 2816) << 2815 << QSize(2111, 2815);
        QTest::newRow("built-in at 2816") << QSize(2112, 2816) << 2816 << QSize(2112, 2816);
        QTest::newRow("built-in at 5000") << QSize(2112, 2816) << 5000 << QSize(2112, 2816);
        // The width would be 0.75 and truncates to 0, while the height stays 1. The result is an
        // empty size, but not QSize(0, 0).
        QTest::newRow("built-in at 1: nothing drawn") << QSize(2112, 2816) << 1 << QSize(0, 1);
        // Wider than 3072 : zoom, so the width decides; the division truncates.
        QTest::newRow("wide strip") << QSize(9000, 1000) << 950 << QSize(3072, 341);
        // One pixel over the limit is enough to scale: 100 * 3072 / 3073 is 99.97, which truncates
        // to 99.
        QTest::newRow("just too wide") << QSize(3073, 100) << 950 << QSize(3072, 99);
        QTest::newRow("largest natural") << QSize(3072, 5000) << 5000 << QSize(3072, 5000);
        // A picture that fits the area keeps its own size; it is not enlarged to fill it.
        QTest::newRow("small stays small") << QSize(30, 20) << 950 << QSize(30, 20);
        // Zero sides must come through the rule without a division by zero.
        QTest::newRow("empty picture") << QSize(0, 0) << 950 << QSize(0, 0);
    }

    void displayRule() {
        QFETCH(QSize, picture);
        QFETCH(int, zoom);
        QFETCH(QSize, drawn);
        QCOMPARE(platform::PictureBox::displaySize(picture, QSize(3072, zoom)), drawn);
    }

    void zoomSliderSetsTheAreaHeight() {
        auto form = showForm(m_folder->path());
        // Each value differs from the one before it, since a Qt slider announces only a change of
        // value and setting the same one again would test nothing.
        for (const int zoom : {2000, 1, 5000, 950}) {
            form->ui.ScrollBar1->setValue(zoom);
            QCOMPARE(form->ui.Image1->size(), QSize(3072, zoom));
            QCOMPARE(
                form->ui.Image1->displayRect(),
                QRect(QPoint(0, 0), platform::PictureBox::displaySize({2112, 2816}, {3072, zoom})));
        }
    }

    void drawnUnsmoothedFromTheTopLeft() {
        auto form = showForm(m_folder->path());
        // Single-pixel black and white squares show up smoothing: any averaging of neighbours
        // gives a grey, while picking single pixels leaves pure black or white.
        QImage board(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        form->ui.Image1->setPicture(board);
        form->ui.ScrollBar1->setValue(100);
        form->ui.Image1->move(0, 100); // out from under the banner
        // The square board at zoom 100 is drawn 100 × 100, so the left half of this 200 × 100 cut
        // is picture and the right half is bare window.
        const QImage shot = form->grab(QRect(0, 100, 200, 100)).toImage();
        const QRgb background = form->palette().color(QPalette::Window).rgb();
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                // Sets the alpha byte to opaque, so that the comparison with qRgb() values and the
                // palette colour depends on the colour alone.
                const QRgb pixel = shot.pixel(x, y) | 0xff000000;
                if (x < 100)
                    QVERIFY2(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255),
                             qPrintable(QStringLiteral("smoothed at %1,%2").arg(x).arg(y)));
                else
                    QCOMPARE(pixel, background);
            }
        }
    }

    // A zoom step repaints only where the picture was and is now: what the screen shows after a
    // run of steps down and up, read back from the window's own pixels, is the picture at the
    // last zoom value and the window's background beside and below it, nothing left over.
    void zoomStepsLeaveNothingBehind_data() {
        QTest::addColumn<QList<int>>("zooms");
        // The last zoom, 120, is smaller than the compared area both ways, so this row checks
        // background beside and below. The rows ending at 280 and 250 fill the area's 250 rows and
        // leave background only beside the picture.
        QTest::newRow("down") << QList<int>{400, 399, 300, 120};
        QTest::newRow("down, then up") << QList<int>{400, 150, 151, 280};
        QTest::newRow("up from nothing") << QList<int>{1, 2, 250};
    }

    void zoomStepsLeaveNothingBehind() {
        QFETCH(QList<int>, zooms);
        auto form = showForm(m_folder->path());
        form->ui.Image1->setPicture(halvesPicture(400, 400));
        form->ui.Image1->move(0, 100); // out from under the banner
        for (const int zoom : zooms) {
            form->ui.ScrollBar1->setValue(zoom);
            // Without this the event loop would merge the pending updates into one paint of the
            // final state, and leftovers from a step in between could not appear.
            QCoreApplication::processEvents(); // each step painted, as the user sees it
        }
        // Leaves the window system a moment to bring the last paint to the screen before the
        // screen is read.
        QTest::qWait(20);
        const int last = zooms.last();
        const QRect seen(0, 100, 450, 250); // between the banner and the pane
        // Reads the pixels from the screen. Grabbing the widget instead would paint it afresh into
        // an image, and anything left over on the screen would go unseen.
        const QImage screen =
            form->screen()
                ->grabWindow(form->winId(), seen.x(), seen.y(), seen.width(), seen.height())
                .toImage();
        const QColor background = form->palette().color(QPalette::Window);
        for (int y = 0; y < seen.height(); ++y) {
            for (int x = 0; x < seen.width(); ++x) {
                // The picture is square, so at zoom 120 it is drawn 120 × 120, red for x below 60
                // and blue from 60 to 119.
                const QColor expected =
                    x >= last || y >= last ? background : (x < last / 2 ? kRed : kBlue);
                if (screen.pixelColor(x, y).rgb() != expected.rgb())
                    QFAIL(qPrintable(QStringLiteral("at %1, %2 after zoom %3: %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(last)
                                         .arg(screen.pixelColor(x, y).name())));
            }
        }
    }

    // A page far larger than the size it is drawn at is drawn from a copy reduced by a power of
    // two that still covers every device pixel drawn.
    void drawnCopyFactor_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<int>("factor");
        QTest::newRow("drawn at its size") << QSize(1500, 2000) << QSize(1500, 2000) << 1;
        // Half the picture is 750 × 1000, one pixel short of the drawn size each way, so reducing
        // by two would already lose detail.
        QTest::newRow("not half") << QSize(1500, 2000) << QSize(751, 1001) << 1;
        QTest::newRow("just half") << QSize(1500, 2000) << QSize(750, 1000) << 2;
        // The picture is ten times the drawn size. Eight still covers it with 750 × 1000 pixels;
        // sixteen would leave only 375 × 500.
        QTest::newRow("a tenth") << QSize(6000, 8000) << QSize(600, 800) << 8;
        QTest::newRow("width decides") << QSize(8000, 2000) << QSize(3072, 768) << 2;
        // Every factor would cover an empty size, so this case needs an answer of its own, and
        // that is no reduction.
        QTest::newRow("nothing drawn") << QSize(1500, 2000) << QSize(0, 0) << 1;
    }

    void drawnCopyFactor() {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        QFETCH(int, factor);
        QCOMPARE(platform::DrawnCopy::factorFor(picture, drawn), factor);
    }

    // A paint at the size drawn before (a drag) draws from a copy made at that size: the same
    // pixels as the paint that scaled them, toned or not, reduced copy or whole picture.
    void repaintAtTheSameSizeShowsTheSame_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("toned");
        QTest::newRow("from the reduced copy") << QSize(3000, 2000) << false;
        QTest::newRow("from the whole picture") << QSize(1200, 800) << false;
        QTest::newRow("toned") << QSize(3000, 2000) << true;
    }

    void repaintAtTheSameSizeShowsTheSame() {
        QFETCH(QSize, picture);
        QFETCH(bool, toned);
        const QImage noise = noisePicture(picture, 11);
        platform::PictureBox box;
        box.resize(3072, 700); // drawn 1050 x 700: no power of two of the picture
        box.setPicture(noise);
        if (toned) {
            platform::ToneTable inverted = platform::ToneTable::identity();
            // Each channel value v becomes 255 - v, so 0 turns into 255. On a noise picture a
            // paint that misses the tone then differs almost everywhere.
            for (int v = 0; v < 256; ++v)
                inverted.red[v] = inverted.green[v] = inverted.blue[v] = quint8(255 - v);
            box.setToneTable(inverted);
        }
        // The first grab has to scale; the second, at an unchanged size, can use the copy kept
        // from it. The order matters, as the first result is the measure for the second.
        const QImage scaled = box.grab(box.displayRect()).toImage();
        const QImage copied = box.grab(box.displayRect()).toImage();
        QCOMPARE(copied, scaled);
        if (toned) { // the tone put away again: the copy follows
            // A second box that had no tone at any time gives the expected pixels. If the first
            // box still drew its toned copy, the two would differ.
            platform::PictureBox plain;
            plain.resize(box.size());
            plain.setPicture(noise);
            box.setToneTable(platform::ToneTable::identity());
            QCOMPARE(box.grab(box.displayRect()).toImage(),
                     plain.grab(plain.displayRect()).toImage());
        }
        box.resize(3072, 701); // another size: scaled again, and right
        const QImage rescaled = box.grab(box.displayRect()).toImage();
        // 3000 * 701 / 2000 is 1051.5, cut to 1051; the 1200 × 800 picture has the same
        // proportions and gives the same width.
        QCOMPARE(rescaled.size(), QSize(1051, 701));
        // Grabbed once more to check the copy made at the new size as well as the scaling itself.
        QCOMPARE(box.grab(box.displayRect()).toImage(), rescaled);
    }

    void hugePictureDrawnWhole() {
        // Wider than Qt's fixed-point scaling reaches (65535): drawn through its reduced copy.
        platform::PictureBox box;
        box.resize(3072, 950);
        box.setPicture(halvesPicture(70000, 240));
        QVERIFY(!box.reducedPicture().isNull());
        // The width decides: 240 * 3072 / 70000 is 10.5, cut to 10 rows.
        QCOMPARE(box.displayRect(), QRect(0, 0, 3072, 10));
        const QImage shot = box.grab(box.displayRect()).toImage();
        // Red meets blue at column 1536, half of 3072. The probes at 1530 and 1540 hold the
        // boundary to within a few pixels but stay off the columns where reducing may mix the
        // colours.
        for (const int x : {5, 1500, 1530})
            QCOMPARE(shot.pixelColor(x, 5), kRed);
        for (const int x : {1540, 2500, 3070})
            QCOMPARE(shot.pixelColor(x, 5), kBlue);
    }

    void opensEachFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        // False for a format that keeps only grey values, where the check for red and blue could
        // not hold.
        QTest::addColumn<bool>("coloured");
        const QImage halves = halvesPicture();
        const QSize size = halves.size();
        QTest::newRow("bmp") << "page.bmp" << encoded(halves, "bmp") << size << true;
        QTest::newRow("png") << "page.png" << encoded(halves, "png") << size << true;
        QTest::newRow("jpg") << "page.jpg" << encoded(halves, "jpeg") << size << true;
        QTest::newRow("JPG in capitals") << "PAGE.JPG" << encoded(halves, "jpeg") << size << true;
        QTest::newRow("jfif") << "page.jfif" << encoded(halves, "jpeg") << size << true;
        QTest::newRow("gif") << "dot.gif" << kRedPixelGif << QSize(1, 1) << true;
        QTest::newRow("tif") << "page.tif" << encoded(halves, "tiff") << size << true;
        QTest::newRow("tiff") << "page.tiff" << encoded(halves, "tiff") << size << true;
        QTest::newRow("ppm") << "page.ppm" << encoded(halves, "ppm") << size << true;
        QTest::newRow("pgm") << "page.pgm" << encoded(halves, "pgm") << size << false;
        QTest::newRow("xpm") << "page.xpm" << encoded(halves, "xpm") << size << true;
        QTest::newRow("ico") << "page.ico" << encoded(halves, "ico") << size << true;
        // No extension: the first decoder that accepts the content.
        QTest::newRow("no extension") << "scan" << encoded(halves, "png") << size << true;
        // The extension has to be looked for in the file name alone. Taken from the last dot of
        // the whole path it would be "2024/page", and the picture would be refused.
        QTest::newRow("dot in the folder only")
            << "scans.2024/page" << encoded(halves, "bmp") << size << true;
    }

    void opensEachFormat() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, coloured);
        const QString path = m_folder->filePath(name);
        writeFile(path, bytes);
        auto form = showForm(m_folder->path());
        // Set up before the click, as the click runs the modal dialog and comes back only after it
        // has been answered.
        ModalAnswerer answer;
        answer.fileDialog(path);
        QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));

        const QImage &shown = form->ui.Image1->picture();
        QCOMPARE(shown.size(), size);
        if (coloured) {
            // Compared with a tolerance because JPEG does not give back the exact colours.
            QVERIFY(nearColour(shown.pixelColor(0, 0), kRed));
            // The one-pixel GIF has no blue half to look at.
            if (size.width() > 1)
                QVERIFY(nearColour(shown.pixelColor(size.width() - 1, size.height() - 1), kBlue));
        }
        QCOMPARE(form->Workspace.ImageFileName, path);
        QCOMPARE(bannerPictureLine(*form), QStringLiteral(" Изображение : ") + path);
        // The pictures are far smaller than the area, so they are drawn at their own size from the
        // top-left corner.
        QCOMPARE(form->ui.Image1->displayRect(), QRect(QPoint(0, 0), size));
    }

    void failuresKeepTheOldPicture_data() {
        QTest::addColumn<QString>("name");
        // Only "file" and "unreadable" write the bytes, and only "fifo" makes a pipe. With "none"
        // and "device" the test creates nothing.
        QTest::addColumn<QString>("kind"); // how the file is made
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %1: the full path
        const QByteArray text("Далеко не каждый диктофон\r\n");
        const QByteArray jpeg = encoded(halvesPicture(), "jpeg");
        const QString unableToOpen = QStringLiteral("Unable to open file \"%1\"");
        QTest::newRow("missing") << "gone.jpg"
                                 << "none" << QByteArray() << unableToOpen;
        QTest::newRow("unreadable") << "locked.png"
                                    << "unreadable" << jpeg << unableToOpen;
        QTest::newRow("FIFO, never waited on") << "pipe.jpg"
                                               << "fifo" << QByteArray() << unableToOpen;
        QTest::newRow("device, never read") << "/dev/zero"
                                            << "device" << QByteArray() << unableToOpen;
        QTest::newRow("text file") << "notes.txt"
                                   << "file" << text << "Unknown picture extension";
        // The Mac icon decoder is not offered, whatever the content.
        QTest::newRow("icns") << "app.icns"
                              << "file" << encoded(halvesPicture(), "png")
                              << "Unknown picture extension";
        // Without an extension the content is tried, so the message speaks of the format and not
        // of the extension.
        QTest::newRow("no extension, text") << "README"
                                            << "file" << text << "Unknown picture format";
        QTest::newRow("text named jpg") << "fake.jpg"
                                        << "file" << text << "JPEG error";
        // A PNG named .jpg still goes to the JPEG decoder only.
        QTest::newRow("png named jpg") << "png.jpg"
                                       << "file" << encoded(halvesPicture(), "png") << "JPEG error";
        // Forty bytes hold the 8-byte signature and the 25-byte header chunk, then break off in
        // the next chunk. The file is recognised as a PNG and its size is known, but the picture
        // data are missing.
        QTest::newRow("broken png") << "broken.png"
                                    << "file" << encoded(halvesPicture(), "png").left(40)
                                    << "PNG error: the file is damaged or holds no PNG picture";
        // At four bytes a pixel, 30000 * 30000 makes 3,600,000,000 bytes, or 3433 MB. The real
        // data are tiny, so the refusal has to come from the size claimed in the header.
        QTest::newRow("too large for memory")
            << "huge.jpg"
            << "file" << withClaimedSize(jpeg, 30000, 30000)
            << "Picture too large: 30000 × 30000 pixels would take 3433 MB of memory, more "
               "than the 2048 MB a picture may take";
    }

    void failuresKeepTheOldPicture() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // A name with a leading slash is a path of the system itself and must not be put below the
        // temporary folder.
        const QString path = name.startsWith(QLatin1Char('/')) ? name : m_folder->filePath(name);
        if (kind == QLatin1String("file") || kind == QLatin1String("unreadable"))
            writeFile(path, bytes);
        if (kind == QLatin1String("unreadable")) {
            // Permission bits do not stop the superuser, so the file would open and the row would
            // fail for no fault of the program.
            if (::geteuid() == 0)
                QSKIP("the superuser reads any file");
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        // Opening a pipe for reading normally waits until someone writes to it. No one does here,
        // so a loader that simply opened the path would hang the test.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        auto form = showForm(m_folder->path());
        // The cache key changes when an image is replaced or altered, so an equal key afterwards
        // shows that the same picture is still in place, without comparing pixels.
        const qint64 oldPicture = form->ui.Image1->picture().cacheKey();
        const QString oldBanner = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.fileDialog(path).errorBoxOk();
        QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));

        // Puts the path in where the message has a %1 and leaves the others unchanged; arg() would
        // complain about a message with no place for its argument.
        QCOMPARE(answer.texts,
                 QStringList{platform::errorBoxText(QString(message).replace("%1", path))});
        QCOMPARE(form->ui.Image1->picture().cacheKey(), oldPicture);
        QCOMPARE(form->ui.Label1->caption(), oldBanner);
        // The file name moves on to the chosen path although the load failed, while the picture
        // and the banner stay. After a cancelled dialog, by contrast, it stays as it was.
        QCOMPARE(form->Workspace.ImageFileName, path);
    }

    void folderIsRefused() {
        // The dialog cannot return a folder, but the resume file may name one.
        const QString path = m_folder->filePath(QStringLiteral("album.png"));
        // The folder carries a picture extension, so it cannot be refused for its name.
        QVERIFY(QDir().mkpath(path));
        try {
            platform::loadPictureFile(path);
            QFAIL("a folder was loaded as a picture");
        } catch (const platform::PlatformError &error) {
            QCOMPARE(error.message(), QStringLiteral("Unable to open file \"%1\"").arg(path));
        }
    }

    void emptyFileGivesAnEmptyPicture() {
        const QString path = m_folder->filePath(QStringLiteral("x.png"));
        // A file of no bytes is not treated as damaged: it opens without an error box, clears the
        // picture and still gets its name into the banner.
        writeFile(path, QByteArray());
        auto form = showForm(m_folder->path());
        ModalAnswerer answer;
        answer.fileDialog(path);
        QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(form->ui.Image1->picture().isNull());
        QCOMPARE(form->ui.Image1->displayRect(), QRect(0, 0, 0, 0));
        QCOMPARE(bannerPictureLine(*form), QStringLiteral(" Изображение : ") + path);
    }

    void jpegCutShortIsShownFilledIn() {
        // Large enough that the cut falls in the picture data, not in the header.
        QImage page = halvesPicture(512, 512).transformed(QTransform().rotate(90));
        // The quarter turn has moved the red half to the top. JPEG data run from the top rows
        // down, so two thirds of the file still hold the first red rows.
        const QByteArray whole = encoded(page, "jpeg");
        const QString path = m_folder->filePath(QStringLiteral("cut.jpg"));
        writeFile(path, whole.left(whole.size() * 2 / 3));
        const QImage shown = platform::loadPictureFile(path);
        QCOMPARE(shown.size(), QSize(512, 512));
        QVERIFY(nearColour(shown.pixelColor(256, 2), kRed)); // decoded before the cut
    }

    void orientationTagHonoured_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("storedCorner"); // where the upright top-left lies as stored
        QTest::addColumn<bool>("storedTurned");    // stored with width and height swapped
        QTest::newRow("1 as stored") << 1 << "top-left" << false;
        QTest::newRow("2 mirrored") << 2 << "top-right" << false;
        QTest::newRow("3 half turn") << 3 << "bottom-right" << false;
        QTest::newRow("4 flipped") << 4 << "bottom-left" << false;
        QTest::newRow("5 transposed") << 5 << "top-left" << true;
        QTest::newRow("6 quarter clockwise") << 6 << "bottom-left" << true;
        QTest::newRow("7 transversed") << 7 << "bottom-right" << true;
        QTest::newRow("8 quarter counter-clockwise") << 8 << "top-right" << true;
    }

    void orientationTagHonoured() {
        QFETCH(int, orientation);
        QFETCH(QString, storedCorner);
        QFETCH(bool, storedTurned);
        const QSize upright(48, 32);
        // The stored picture: the marker in the corner the tag's definition names.
        QImage stored = markedPicture(storedTurned ? upright.transposed() : upright);
        // Moves the marker from the top left to the stored corner. For tag 6 the picture is stored
        // 32 × 48 with the marker at the bottom left, and a clockwise quarter turn brings it to
        // the top left of a 48 × 32 picture.
        stored.mirror(storedCorner.endsWith(QLatin1String("right")),
                      storedCorner.startsWith(QLatin1String("bottom")));
        const QString path = m_folder->filePath(QStringLiteral("photo.jpg"));
        writeFile(path, withOrientationTag(encoded(stored, "jpeg"), orientation));

        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        // For tags 5 to 8 this also proves that width and height were swapped back, as the file
        // itself holds 32 × 48.
        QCOMPARE(form->ui.Image1->displayRect(), QRect(QPoint(0, 0), upright));
        const QImage drawn = form->ui.Image1->grab(form->ui.Image1->displayRect()).toImage();
        QCOMPARE(markerCorner(drawn), QStringLiteral("top-left"));
    }

    void naturalOrder_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("numbers by value") << "page2.jpg"
                                          << "page10.jpg";
        QTest::newRow("case ignored") << "Page3.JPG"
                                      << "page10.jpg";
        QTest::newRow("leading zeros") << "page007.jpg"
                                       << "page8.jpg";
        QTest::newRow("letters without case") << "alpha.png"
                                              << "Beta.png";
        QTest::newRow("shorter first") << "page.png"
                                       << "page1.png";
        // Numbers this long do not fit a 64-bit integer, so the digits have to be compared without
        // converting them.
        QTest::newRow("longer than any integer") << "scan99999999999999999999.tif"
                                                 << "scan100000000000000000000.tif";
    }

    void naturalOrder() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Both directions are checked, because std::sort needs a strict order: two names that each
        // came before the other would make its behaviour undefined.
        QVERIFY(naturalLess(before, after));
        QVERIFY(!naturalLess(after, before));
        // Names equal but for case or zeros still get an order, one way only.
        for (const auto &[a, b] :
             {std::pair{"page1.jpg", "Page1.jpg"}, {"page01.jpg", "page1.jpg"}})
            QVERIFY(naturalLess(a, b) != naturalLess(b, a));
    }

    void pagesOfAFolder() {
        const QDir folder(m_folder->path());
        // The files hold a single letter and could not be decoded, so the pages are evidently
        // chosen by name and not by content.
        for (const char *name : {"page1.jpg", "page2.png", "page10.jpg", "Page3.JPG", "notes.txt"})
            writeFile(folder.filePath(name), "x");
        QVERIFY(folder.mkpath(QStringLiteral("page4.png"))); // a folder is no page
        QStringList pages = pageFileNames(folder.path());
        // Sorted here so that the test does not depend on the order in which the folder is listed;
        // neighbourPage is then given the list in natural order.
        std::sort(pages.begin(), pages.end(), naturalLess);
        QCOMPARE(pages, (QStringList{"page1.jpg", "page2.png", "Page3.JPG", "page10.jpg"}));

        QCOMPARE(neighbourPage(pages, "page2.png", 1), "Page3.JPG");
        QCOMPARE(neighbourPage(pages, "Page3.JPG", -1), "page2.png");
        // Past either end the answer is an empty name; the pages do not wrap round.
        QCOMPARE(neighbourPage(pages, "page10.jpg", 1), QString());
        QCOMPARE(neighbourPage(pages, "page1.jpg", -1), QString());
        // A page removed meanwhile: its neighbours are still found.
        QCOMPARE(neighbourPage(pages, "page5.jpg", 1), "page10.jpg");
        // The missing page5 falls between Page3 and page10, so its place in the order is enough to
        // find both neighbours.
        QCOMPARE(neighbourPage(pages, "page5.jpg", -1), "Page3.JPG");
    }

    void largeJpegDecodedReduced_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("reduced");
        // Tall pages: the zoom range up to 1536 shows them at most 96 or 115 pixels wide.
        QTest::newRow("eighth") << QSize(800, 12800) << QSize(100, 1600);
        // Both sides are cut, not rounded up: 803 / 8 is 100.4 and 12805 / 8 is 1600.6. The last
        // few columns and rows have no pixel of their own in the reduced size.
        QTest::newRow("eighth, sides no multiple of 8") << QSize(803, 12805) << QSize(100, 1600);
        // Half gives 150 × 2000, enough for the 115 × 1536 shown at most; a quarter would give
        // only 75 × 1000.
        QTest::newRow("half") << QSize(300, 4000) << QSize(150, 2000);
        QTest::newRow("small: whole") << QSize(300, 2000) << QSize();
    }

    void largeJpegDecodedReduced() {
        QFETCH(QSize, size);
        QFETCH(QSize, reduced);
        const QImage page = texturedPage(size);
        const QString path = m_folder->filePath(QStringLiteral("tall.jpg"));
        writeFile(path, encoded(page, "jpeg"));
        auto form = showForm(m_folder->path());
        platform::PictureBox *box = form->ui.Image1;
        form->OpenPicture(path);
        // The size on the form follows from the full size of the page, 59 × 950 for 800 × 12800,
        // even while only the reduced decode is held.
        QCOMPARE(box->displayRect().size(), platform::PictureBox::displaySize(size, {3072, 950}));
        QCOMPARE(box->hasWholePicture(), reduced.isEmpty());
        if (reduced.isEmpty())
            return;
        QCOMPARE(box->reducedPicture().size(), reduced);

        // Close to the whole decode scaled down: block means as far apart as JPEG's own
        // rounding and colour upsampling put them (a pixel's shift would be far more).
        const int scale = size.width() / reduced.width();
        const QImage whole = platform::loadPictureFile(path);
        // Cuts off what the reduced picture does not cover, so 803 × 12805 becomes 800 × 12800 and
        // both pictures show the same part of the page.
        const QImage wholeCovered =
            whole.copy(0, 0, reduced.width() * scale, reduced.height() * scale);
        // Blocks of 4 in the reduced picture and of 4 * scale in the whole cover the same patch.
        // At an eighth that is 4 against 32, and both give 25 × 400 means.
        const Difference difference =
            differenceOf(blockMeans(box->reducedPicture(), 4), blockMeans(wholeCovered, 4 * scale));
        QVERIFY2(difference.mean < 2 && difference.largest <= 16,
                 qPrintable(QStringLiteral("mean %1, largest %2")
                                .arg(difference.mean)
                                .arg(difference.largest)));

        // Zoomed beyond what it serves, the whole picture is decoded, and kept.
        form->ui.ScrollBar1->setValue(5000);
        // Checked straight after the slider moves, with no waiting: for pages of these sizes the
        // decode is done before setValue returns.
        QVERIFY(box->hasWholePicture());
        QCOMPARE(box->picture().size(), size);
        QCOMPARE(box->picture(), whole);
        form->ui.ScrollBar1->setValue(950);
        // Zooming back out must not drop the whole picture, or the next zoom in would have to
        // decode it again.
        QVERIFY(box->hasWholePicture());
    }

    void largeJpegCutShortStillShows() {
        const QByteArray whole = encoded(texturedPage({800, 12800}), "jpeg");
        const QString path = m_folder->filePath(QStringLiteral("cut.jpg"));
        writeFile(path, whole.left(whole.size() / 2));
        auto form = showForm(m_folder->path());
        ModalAnswerer answer; // no box may come
        form->OpenPicture(path);
        // The reduced decode accepts the cut file and keeps the full proportions, and so does the
        // whole decode that the zoom below asks for.
        QCOMPARE(form->ui.Image1->reducedPicture().size(), QSize(100, 1600));
        form->ui.ScrollBar1->setValue(5000);
        QCOMPARE(form->ui.Image1->picture().size(), QSize(800, 12800));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    void wholeDecodeFailingLeavesTheReducedShown_data() {
        QTest::addColumn<bool>("byTurn"); // else by the zoom
        QTest::newRow("zoom") << false;
        QTest::newRow("turn") << true;
    }

    // The decode runs in the handler that needs it, not in a paint: a failure gives its box
    // there, the reduced decode goes on showing, enlarged, and the next zoom or turn tries
    // again.
    void wholeDecodeFailingLeavesTheReducedShown() {
        QFETCH(bool, byTurn);
        const QString path = m_folder->filePath(QStringLiteral("tall.jpg"));
        const QByteArray bytes = encoded(texturedPage({800, 12800}), "jpeg");
        writeFile(path, bytes);
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        if (byTurn)
            form->ui.ScrollBar1->setValue(1300);      // the reduced copy still serves it unturned
        // The reduced picture is already in memory, so only a step that needs the whole one goes
        // back to the file and notices that it is gone.
        QVERIFY(QFile::rename(path, path + ".away")); // gone before the zoom needs the whole
        const QString failure =
            platform::errorBoxText(QStringLiteral("Unable to open file \"%1\"").arg(path));
        // One more step that needs the whole picture. The zoom swaps between 5000 and 4999 because
        // an unchanged value sends no signal. A turn takes one key press from an upright position
        // and two from a sideways one, so the turns go 0, 1, 3 and not through an upright stop
        // that would raise no box.
        const auto step = [&] {
            // On to the next sideways turn: the upright ones the reduced decode still serves.
            // The key goes where the focus is, back in the window once the box has gone.
            form->activateWindow();
            // Key presses need the focus, and a message box that has just closed may have left the
            // window inactive.
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            form->ui.Memo1->setFocus();
            if (byTurn)
                for (int i = form->ui.Image1->quarterTurns() % 2 ? 2 : 1; i > 0; --i)
                    QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
            else
                form->ui.ScrollBar1->setValue(form->ui.ScrollBar1->value() == 5000 ? 4999 : 5000);
        };
        ModalAnswerer answer;
        answer.errorBoxOk();
        step();
        QVERIFY(answer.waitDone());
        QCOMPARE(answer.texts, QStringList{failure});
        QVERIFY(!form->ui.Image1->hasWholePicture());
        // Drawn from the reduced decode, enlarged, and the paint itself asks for nothing.
        const QRect shown = form->ui.Image1->displayRect();
        // At zoom 5000 the page is drawn 312 × 5000 from 100 × 1600 pixels; sideways it is 3072 ×
        // 192 from 1600 × 100.
        QVERIFY(shown.width() > form->ui.Image1->reducedPicture().width() ||
                shown.height() > form->ui.Image1->reducedPicture().height());
        // Only a corner of up to 300 × 400 is painted, which is enough to sample and spares an
        // image of the full drawn size.
        const QImage drawn = form->ui.Image1->grab(shown & QRect(0, 0, 300, 400)).toImage();
        const QRgb background = form->palette().color(QPalette::Window).rgb();
        int painted = 0, probed = 0;
        for (int y = 0; y < drawn.height(); y += 10)
            for (int x = 0; x < drawn.width(); x += 10, ++probed)
                painted += (drawn.pixel(x, y) | 0xff000000) != background;
        // Asks for nine tenths and not for all, since a pixel of the texture may happen to have
        // the background's colour.
        QVERIFY(painted > probed * 9 / 10);
        // Checked after the grab, so a box raised by painting would be noticed as well.
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));

        // Tried again at the next step: the same box while the file is away, the whole picture
        // once it is back.
        ModalAnswerer again;
        again.errorBoxOk();
        step();
        QVERIFY(again.waitDone());
        QCOMPARE(again.texts, QStringList{failure});
        // With the file back under its old name the next step must succeed, which shows that a
        // failure is not remembered.
        QVERIFY(QFile::rename(path + ".away", path));
        ModalAnswerer none; // no box may come
        step();
        QVERIFY(form->ui.Image1->hasWholePicture());
        // The whole picture is handed out already turned, so its sides are swapped after an odd
        // number of quarter turns.
        QCOMPARE(form->ui.Image1->picture().size(), byTurn ? QSize(12800, 800) : QSize(800, 12800));
        QVERIFY2(none.problems().isEmpty(), qPrintable(none.problems()));
    }

    // A large page's whole picture is made by the worker: the zoom or turn returns with the
    // reduced copy drawn enlarged, and the whole lands a moment later (or its failure's box).
    void largeWholePictureLandsLater_data() {
        QTest::addColumn<bool>("byTurn"); // else by the zoom
        QTest::addColumn<bool>("gone");   // the file removed before the step
        QTest::newRow("zoom") << false << false;
        QTest::newRow("turn") << true << false;
        QTest::newRow("zoom, the file gone meanwhile") << false << true;
    }

    void largeWholePictureLandsLater() {
        QFETCH(bool, byTurn);
        QFETCH(bool, gone);
        const QString path = m_folder->filePath(QStringLiteral("long.jpg"));
        writeFile(path, encoded(markedPicture({1000, 14000}), "jpeg"));
        auto form = showForm(m_folder->path());
        platform::PictureBox *box = form->ui.Image1;
        form->OpenPicture(path);
        // 1000 / 8 by 14000 / 8. At zoom 5000 the page is drawn 357 × 5000 and sideways 3072 ×
        // 219, so either step needs more pixels than this.
        QCOMPARE(box->reducedPicture().size(), QSize(125, 1750));
        if (gone)
            QVERIFY(QFile::remove(path));
        ModalAnswerer answer;
        if (gone)
            answer.errorBoxOk();
        if (byTurn)
            QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        else
            form->ui.ScrollBar1->setValue(5000);
        // Has to come before anything runs the event loop, as the finished picture could land
        // there and the state in between would be missed.
        QVERIFY(!box->hasWholePicture()); // not decoded by the handler
        QVERIFY(box->needsWholePicture());
        const QImage enlarged = box->grab(box->displayRect()).toImage();
        // A clockwise quarter turn takes the top-left corner to the top right, so the marker shows
        // that the enlarged copy was turned as well.
        QCOMPARE(markerCorner(enlarged), byTurn ? "top-right" : "top-left");
        // Waits for the worker to finish. What it made may still have to reach the form through
        // the event loop, hence the waiting checks that follow.
        form->WholePictures->waitUntilIdle();
        if (gone) {
            QVERIFY(answer.waitDone());
            // One text in the list means that the failure was reported once, and not again by the
            // grab or a later repaint.
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(
                                       QStringLiteral("Unable to open file \"%1\"").arg(path))});
            QVERIFY(!box->hasWholePicture());
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            return;
        }
        // Runs the event loop between tries, so a result that is still on its way can arrive.
        QTRY_VERIFY(!box->needsWholePicture());
        QCOMPARE(box->picture().size(), byTurn ? QSize(14000, 1000) : QSize(1000, 14000));
        QCOMPARE(markerCorner(box->picture()), byTurn ? "top-right" : "top-left");
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList());
    }

    void cancelKeepsThePicture() {
        auto form = showForm(m_folder->path());
        const qint64 oldPicture = form->ui.Image1->picture().cacheKey();
        const QString oldBanner = form->ui.Label1->caption();
        ModalAnswerer answer;
        // Two answers in order: the file dialog is cancelled, then the message box that follows is
        // closed.
        answer.cancelFileDialog().messageBox();
        QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.dialogTitles, QStringList{"Open existing file"});
        QCOMPARE(answer.texts, QStringList{"Передумали открывать? ;("});
        // Nothing has been opened in this form, so the name is still empty; cancelling does not
        // write one.
        QCOMPARE(form->Workspace.ImageFileName, QString());
        QCOMPARE(form->ui.Image1->picture().cacheKey(), oldPicture);
        QCOMPARE(form->ui.Label1->caption(), oldBanner);
    }

private:
    // Owns the folder of the current run. Forms are local to their tests and gone before init()
    // replaces it, so no form outlives its files.
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(ScanViewTest)
#include "tst_scanview.moc"
