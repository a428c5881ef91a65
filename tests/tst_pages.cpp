// Files of several pages (PDF, multi-page TIFF) paged like the pictures of a folder: the walk by
// the real keys with the banner read, the boxes for PDFs that cannot be shown, the page kept for
// the next start, and the rendering of a page at the size it is drawn.
#include "app/banner.h"
#include "app/pages/pagecounts.h"
#include "app/pages/pagememory.h"
#include "app/pages/pagesource.h"
#include "app/pages/paging.h"
#include "app/settings/settingsstore.h"
#include "platform/fileerrors.h"
#include "platform/messagebox.h"
#include "platform/pdfdocument.h"
#include "platform/picturebox.h"
#include "platform/renderedpage.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace testsupport;

namespace {

// The marked picture, its marker moved to one corner of four by the page's number.
QImage pageMarkedAt(int number, QSize size = {64, 48}) {
    QImage page = markedPicture(size);
    page.mirror(number % 2 == 1, number % 4 >= 2);
    return page;
}

QString cornerOf(int number) {
    static const char *corners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
    return QLatin1String(corners[number % 4]);
}

QString drawnCorner(TForm1 &form) {
    return markerCorner(form.ui.Image1->grab(form.ui.Image1->displayRect()).toImage());
}

// A page object of a hand-written PDF: its size, and the content of the page.
QByteArray pageObject(int parent, int contents) {
    return "<< /Type /Page /Parent " + QByteArray::number(parent) +
           " 0 R /MediaBox [0 0 200 100] /Contents " + QByteArray::number(contents) + " 0 R >>";
}

// A one-page PDF of `points` whose page draws `contents` with the JPEG as /Im0 and a font as /F1,
// as a scanner's PDF (with a recognised text layer) holds its scan.
QByteArray scanPdf(const QByteArray &jpeg, QSize pixels, QSize points, const QByteArray &contents) {
    const auto stream = [](const QByteArray &dictionary, const QByteArray &bytes) {
        return "<< " + dictionary + " /Length " + QByteArray::number(bytes.size()) +
               " >>\nstream\n" + bytes + "\nendstream";
    };
    return handWrittenPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(points.width()) + " " +
             QByteArray::number(points.height()) +
             "] /Contents 4 0 R /Resources "
             "<< /XObject << /Im0 5 0 R >> /Font << /F1 6 0 R >> >> >>",
         stream("", contents),
         stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(pixels.width()) +
                    " /Height " + QByteArray::number(pixels.height()) +
                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                jpeg),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

} // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void neighbourPages_data() {
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("nextFile"); // empty: nothing follows
        QTest::addColumn<int>("nextIndex");
        // Page counts of the other files: b.pdf has 5 pages, x.tif cannot be counted (1).
        const QStringList folder{"a.png", "b.pdf", "c.tif", "d.png"};
        QTest::newRow("within a file") << folder << "b.pdf" << 1 << 1 << "b.pdf" << 2;
        QTest::newRow("its last page, on to the next file")
            << folder << "b.pdf" << 4 << 1 << "c.tif" << 0;
        QTest::newRow("back within a file") << folder << "b.pdf" << 3 << -1 << "b.pdf" << 2;
        QTest::newRow("back from the first page, into the previous file's end")
            << folder << "c.tif" << 0 << -1 << "b.pdf" << 4;
        QTest::newRow("back into a file that cannot be counted")
            << QStringList{"x.tif", "y.png"} << "y.png" << 0 << -1 << "x.tif" << 0;
        QTest::newRow("a picture to the next") << folder << "a.png" << 0 << 1 << "b.pdf" << 0;
        QTest::newRow("the folder's last page") << folder << "d.png" << 0 << 1 << "" << 0;
        QTest::newRow("the folder's first page") << folder << "a.png" << 0 << -1 << "" << 0;
        QTest::newRow("a file removed meanwhile, by where it stood")
            << folder << "bb.png" << 0 << -1 << "b.pdf" << 4;
    }

    void neighbourPages() {
        QFETCH(QStringList, folder);
        QFETCH(QString, current);
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(QString, nextFile);
        QFETCH(int, nextIndex);
        const QString base = QStringLiteral("/scans/");
        const auto countOf = [&](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            return name == "b.pdf" ? 5 : name == "c.tif" ? 3 : 1;
        };
        const std::optional<PageRef> next = neighbourPageOf(folder, {base + current, index},
                                                            countOf(base + current), step, countOf);
        if (nextFile.isEmpty()) {
            QVERIFY(!next);
            return;
        }
        QVERIFY(next);
        QCOMPARE(next->path, base + nextFile);
        QCOMPARE(next->index, nextIndex);
    }

    // A file is counted once while it stays as it is, also one that cannot be counted, and
    // afresh once written again; a decode's own count serves as well.
    void pageCountsKeptByTheFilesStamp() {
        const QString tiff = m_folder->filePath("pages.tif");
        writeFile(tiff, multiPageTiff({pageMarkedAt(0), pageMarkedAt(1)}));
        const QString damaged = m_folder->filePath("damaged.pdf");
        writeFile(damaged, "%PDF-1.4\n1 0 obj << /Type /Cat");
        QStringList counted;
        PageCounts counts([&](const QString &path) {
            counted << QFileInfo(path).fileName();
            return pageCount(path);
        });
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(counts.countOr(tiff, 1), 2);
            QCOMPARE(counts.countOr(damaged, 7), 7);
        }
        QCOMPARE(counted, (QStringList{"pages.tif", "damaged.pdf"}));
        writeFile(tiff, multiPageTiff({pageMarkedAt(0), pageMarkedAt(1), pageMarkedAt(2)}));
        QCOMPARE(counts.countOr(tiff, 1), 3);
        QCOMPARE(counted.size(), 3);

        const QString other = m_folder->filePath("other.tif");
        writeFile(other, multiPageTiff({pageMarkedAt(0), pageMarkedAt(1)}));
        const PageForView page =
            decodeCountedPage(counts, {other, 1}, {{3072, 950}, {0, 0, 3072, 950}, 0, 1.0});
        QCOMPARE(page.pageCount, 2);
        QCOMPARE(counts.countOr(other, 1), 2);
        QCOMPARE(counted.size(), 3);
    }

    // A folder of a picture, a three-page TIFF, a three-page PDF and a picture, walked by
    // Alt+PageDown to its end and by Alt+PageUp back, whatever has the focus.
    void walkThroughPagesInsideFiles() {
        writeFile(m_folder->filePath("a.png"), encoded(pageMarkedAt(0), "png"));
        writeFile(m_folder->filePath("b.tif"),
                  multiPageTiff({pageMarkedAt(1), pageMarkedAt(2), pageMarkedAt(3)}));
        writeFile(m_folder->filePath("c.pdf"),
                  pdfOfPictures({pageMarkedAt(4), pageMarkedAt(5), pageMarkedAt(6)}));
        writeFile(m_folder->filePath("d.png"), encoded(pageMarkedAt(7), "png"));
        const struct {
            const char *file;
            int index;  // within the file
            int number; // of the page in the folder: its marker's corner
            const char *suffix;
        } walk[] = {{"a.png", 0, 0, ""},
                    {"b.tif", 0, 1, " (стр. 1 из 3)"},
                    {"b.tif", 1, 2, " (стр. 2 из 3)"},
                    {"b.tif", 2, 3, " (стр. 3 из 3)"},
                    {"c.pdf", 0, 4, " (стр. 1 из 3)"},
                    {"c.pdf", 1, 5, " (стр. 2 из 3)"},
                    {"c.pdf", 2, 6, " (стр. 3 из 3)"},
                    {"d.png", 0, 7, ""}};
        auto form = showForm(m_folder->path());
        form->OpenPicture(m_folder->filePath("a.png"));
        form->ui.Memo1->setFocus();
        ModalAnswerer answer; // no box may show
        const auto check = [&](const auto &page, const char *how) {
            const QString path = m_folder->filePath(QLatin1String(page.file));
            const QString where =
                QStringLiteral("%1, %2 page %3").arg(QLatin1String(how), path).arg(page.index + 1);
            QVERIFY2(form->Pages->chosenPage() == PageRef({path, page.index}), qPrintable(where));
            QVERIFY2(form->ui.Label1->caption().endsWith(" Изображение : " + path +
                                                         QString::fromUtf8(page.suffix)),
                     qPrintable(where + ": " + form->ui.Label1->caption()));
            QVERIFY2(drawnCorner(*form) == cornerOf(page.number), qPrintable(where));
        };
        for (qsizetype i = 1; i < qsizetype(std::size(walk)); ++i) {
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
            check(walk[i], "forward");
        }
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier); // the end: stays
        check(walk[std::size(walk) - 1], "past the end");
        for (qsizetype i = qsizetype(std::size(walk)) - 2; i >= 0; --i) {
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageUp, Qt::AltModifier);
            check(walk[i], "back");
        }
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(form->ui.Memo1->toPlainText(), kSampleLine); // the keys typed nothing
    }

    // A PDF page is a page as any other: opened by the button's path, turned, zoomed.
    void pdfPageTurnsAndZoomsSharp() {
        // A fine pattern that only a rendering at about the drawn size keeps: one-point stripes.
        QImage stripes(400, 300, QImage::Format_RGB32);
        for (int x = 0; x < stripes.width(); ++x)
            QPainter(&stripes).fillRect(x, 0, 1, 300, x % 2 ? Qt::black : Qt::white);
        QPainter(&stripes).fillRect(0, 0, 40, 40, Qt::red);
        const QString path = m_folder->filePath("one.PDF");
        writeFile(path, pdfOfPictures({stripes}));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        platform::PictureBox *box = form->ui.Image1;
        QVERIFY(box->renderedPage());
        // 400 x 300 points at 600 pixels an inch, drawn within the zoom's height of 950.
        QCOMPARE(box->pictureSize(), QSize(3334, 2500));
        QCOMPARE(box->displayRect().size(), QSize(1266, 950));
        QCOMPARE(form->ui.Label1->caption().right(path.size()), path); // one page: no suffix
        const QSize before = box->renderedPage()->renderedSize();
        QVERIFY(before.width() >= 1266 && before.width() < 2 * 1266);

        form->ui.ScrollBar1->setValue(2500);
        const QSize drawn = box->displayRect().size();
        QCOMPARE(drawn, QSize(3072, 2303));
        const QSize after = box->renderedPage()->renderedSize();
        QVERIFY2(after.width() >= drawn.width(), qPrintable(QString::number(after.width())));
        // Drawn at 3072 for 400 points: every stripe is seven or eight pixels, black or white.
        const QImage shown = box->grab(QRect(600, 1000, 200, 1)).toImage();
        int changes = 0;
        for (int x = 1; x < shown.width(); ++x)
            changes += shown.pixel(x, 0) != shown.pixel(x - 1, 0);
        QVERIFY2(changes >= 20, qPrintable(QString::number(changes)));

        form->ui.ScrollBar1->setValue(950);
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(box->displayRect().size(), QSize(712, 950));
        QCOMPARE(markerCorner(box->grab(box->displayRect()).toImage().copy(0, 0, 712, 712)),
                 "top-right");
    }

    // A PDF page that is just a scan is decoded as its JPEG (reduced for the first frame, at its
    // own pixels, its orientation tag left alone as PDF readers leave it); any page that shows
    // more, or shows it otherwise, is rendered.
    void scannedPdfPageDecodedAsItsJpeg_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("orientation"); // the JPEG's tag; 0: none
        QTest::addColumn<QSize>("points");    // the page's size
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("asScan");
        const QByteArray scan = "q 192 0 0 144 0 0 cm /Im0 Do Q";
        const QSize fine(4800, 3600); // 1800 pixels an inch: reduced for the first frame
        const QSize page(192, 144);
        QTest::newRow("a scan") << fine << 0 << page << scan << true;
        QTest::newRow("a scan with a text layer")
            << fine << 0 << page << scan + " BT /F1 12 Tf 3 Tr 10 10 Td (text) Tj ET" << true;
        QTest::newRow("its orientation tag left alone") << fine << 6 << page << scan << true;
        QTest::newRow("visible text")
            << fine << 0 << page << scan + " BT /F1 12 Tf 10 10 Td (t) Tj ET" << false;
        QTest::newRow("a line over it")
            << fine << 0 << page << scan + " 0 0 1 RG 9 9 m 99 99 l S" << false;
        QTest::newRow("over half the page")
            << fine << 0 << page << QByteArray("q 96 0 0 72 0 0 cm /Im0 Do Q") << false;
        QTest::newRow("mirrored") << fine << 0 << page
                                  << QByteArray("q -192 0 0 144 192 0 cm /Im0 Do Q") << false;
        QTest::newRow("a small coarse scan") << QSize(400, 300) << 0 << page << scan << false;
        // 96 pixels an inch said, 4800 x 3600 meant: a page of 50 x 37.5 inches.
        QTest::newRow("a large scan, whatever inch it claims")
            << fine << 0 << QSize(3600, 2700) << QByteArray("q 3600 0 0 2700 0 0 cm /Im0 Do Q")
            << true;
    }

    void scannedPdfPageDecodedAsItsJpeg() {
        QFETCH(QSize, pixels);
        QFETCH(int, orientation);
        QFETCH(QSize, points);
        QFETCH(QByteArray, contents);
        QFETCH(bool, asScan);
        QByteArray jpeg = encoded(markedPicture(pixels), "jpg");
        if (orientation)
            jpeg = withOrientationTag(jpeg, orientation);
        const QString path = m_folder->filePath("scan.pdf");
        writeFile(path, scanPdf(jpeg, pixels, points, contents));
        const ViewFrame frame{{3072, 950}, {0, 0, 3072, 950}, 0, 1.0};
        const PageForView page = decodePageForView({path, 0}, frame);
        QCOMPARE(page.pageCount, 1);
        QCOMPARE(!page.rendered, asScan);
        if (!asScan)
            return;
        QCOMPARE(page.picture.fullSize, pixels);
        QVERIFY(page.picture.picture.width() < pixels.width()); // a reduced decode first
        QCOMPARE(markerCorner(page.picture.picture), "top-left");
        const QImage whole = page.picture.decodeFull();
        QCOMPARE(whole.size(), pixels);
        QCOMPARE(markerCorner(whole), "top-left");
    }

    void pdfsThatCannotBeShown_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %1 is the path
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj << /Type /Cat")
                                 << "Файл \"%1\" не открывается как PDF: он повреждён или это не "
                                    "PDF";
        QTest::newRow("empty") << QByteArray()
                               << "Файл \"%1\" не открывается как PDF: он повреждён или это не "
                                  "PDF";
        QTest::newRow("encrypted")
            << readFile(QFINDTESTDATA("fixtures/locked.pdf"))
            << "PDF \"%1\" защищён паролем, а такие файлы Quillora не открывает";
        QTest::newRow("without pages") << handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                          "<< /Type /Pages /Kids [] /Count 0 >>"})
                                       << "В PDF \"%1\" нет ни одной страницы";
    }

    // Each gets its box; the shown page stays, and the next key goes past the file.
    void pdfsThatCannotBeShown() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(!readFile(QFINDTESTDATA("fixtures/locked.pdf")).isEmpty());
        writeFile(m_folder->filePath("1.png"), encoded(pageMarkedAt(0), "png"));
        const QString bad = m_folder->filePath("2.pdf");
        writeFile(bad, bytes);
        writeFile(m_folder->filePath("3.png"), encoded(pageMarkedAt(1), "png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(m_folder->filePath("1.png"));
        const QString banner = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.errorBoxOk();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QVERIFY(answer.waitDone());
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText(message.arg(bad))});
        QCOMPARE(form->Workspace.ImageFileName, bad);
        QCOMPARE(drawnCorner(*form), cornerOf(0)); // the first page stays on screen
        QCOMPARE(form->ui.Label1->caption(), banner);
        QApplication::setActiveWindow(form.get());
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, m_folder->filePath("3.png"));
        QCOMPARE(drawnCorner(*form), cornerOf(1));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // A page of a file that fails: its box, and the next key goes on to the page after it.
    void brokenPageInsideAFileIsPassed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("broken"); // the page that fails, from 0
        QTest::addColumn<QString>("message");
        // The second page's picture lies beyond the end of the file: its strip offset, the sixth
        // entry of its directory, after the first page's strip, values and directory and its own
        // strip and values.
        QByteArray tiff = multiPageTiff({pageMarkedAt(0), pageMarkedAt(1), pageMarkedAt(2)});
        const qsizetype page = 64 * 48 * 3 + 6, directory = 2 + 10 * 12 + 4;
        const qsizetype secondStripOffset = 8 + 2 * page + directory + 2 + 5 * 12 + 8;
        QCOMPARE(qFromLittleEndian<quint32>(tiff.constData() + secondStripOffset),
                 quint32(8 + page + directory));
        qToLittleEndian<quint32>(0x7ffffff0, tiff.data() + secondStripOffset);
        QTest::newRow("tiff, its second page") << "pages.tif" << tiff << 1 << "";
        // The third page is no page object at all (poppler passes over a broken page of the
        // tree to the pages after it, so the last one is the one missing).
        const QByteArray stream = "<< /Length 0 >>\nstream\n\nendstream";
        QTest::newRow("pdf, its last page")
            << "pages.pdf"
            << handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 3 >>",
                               pageObject(2, 6), "(not a page)", pageObject(2, 6), stream})
            << 2 << "Страница 3 из PDF \"%1\" не отрисовывается: она повреждена";
    }

    void brokenPageInsideAFileIsPassed() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, broken);
        QFETCH(QString, message);
        const QString path = m_folder->filePath(name);
        writeFile(path, bytes);
        const QString next = m_folder->filePath("z.png");
        writeFile(next, encoded(pageMarkedAt(3), "png"));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        QCOMPARE(form->Pages->chosenPage(), PageRef({path, 0}));
        QCOMPARE(form->Pages->chosenInFile().count, 3);
        for (int i = 1; i < broken; ++i)
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        const QString banner = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.errorBoxOk();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QVERIFY(answer.waitDone());
        QCOMPARE(answer.texts.size(), 1);
        if (!message.isEmpty())
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(message.arg(path))});
        QCOMPARE(form->Pages->chosenPage(), PageRef({path, broken}));
        // What is on screen is still the page before, for the zoom, the turn and the views.
        QCOMPARE(form->Pages->onScreen().page(), PageRef({path, broken - 1}));
        QCOMPARE(form->ui.Label1->caption(), banner); // not updated, as for any failed page
        QApplication::setActiveWindow(form.get());
        form->ui.Memo1->setFocus();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        const PageRef after = broken + 1 < 3 ? PageRef{path, broken + 1} : PageRef{next, 0};
        QCOMPARE(form->Pages->chosenPage(), after);
        QVERIFY(form->ui.Label1->caption().endsWith(
            after.path + pageSuffix(after.index, after.path == path ? 3 : 1)));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // The resume file names the file; the page within it comes back from the settings.
    // Paging asks the rooms beside it in one order, also for a page that fails: the page left is
    // noted before the new one's view is looked for, and the decode ahead hears of every attempt.
    void pagingAsksItsPartnersInOrder_data() {
        QTest::addColumn<bool>("ahead"); // the decode ahead holds the page
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("decoded here")
            << false << false
            << QStringList{"leaving", "view", "ahead", "here", "came up", "tried"};
        QTest::newRow("decoded ahead")
            << true << false << QStringList{"leaving", "view", "ahead", "came up", "tried"};
        QTest::newRow("failed") << false << true
                                << QStringList{"leaving", "view", "ahead", "tried"};
    }

    void pagingAsksItsPartnersInOrder() {
        QFETCH(bool, ahead);
        QFETCH(bool, broken);
        QFETCH(QStringList, expected);
        const QString path = m_folder->filePath("a.png");
        writeFile(path, broken ? QByteArray("no picture") : encoded(pageMarkedAt(0), "png"));
        QWidget area;
        area.resize(400, 300);
        auto *box = new platform::PictureBox(&area);
        box->resize(200, 150);
        SettingsStore settings{QString()};
        QString chosen = BuiltInImageMark;
        QStringList asks;
        Paging pages(
            *box, settings, chosen,
            PagingPartners{
                .leavingPage = [&] { asks << "leaving"; },
                .rememberedView =
                    [&](const PageKey &) {
                        asks << "view";
                        return std::optional<PageView>();
                    },
                .showView = [&](const PageView &) { asks << "show view"; },
                .showDecodedAhead =
                    [&](const PageRef &, int) {
                        asks << "ahead";
                        return ahead ? std::optional<int>(1) : std::nullopt;
                    },
                .decodedHere = [&](const PageRef &, std::chrono::nanoseconds) { asks << "here"; },
                .pageTried = [&] { asks << "tried"; },
                .pageCameUp = [&] { asks << "came up"; },
            });
        int bannerUpdates = 0;
        connect(&pages, &Paging::chosenPageShown, this, [&] { ++bannerUpdates; });
        bool threw = false;
        try {
            pages.openFile(path, 0);
        } catch (...) {
            threw = true;
        }
        QCOMPARE(asks, expected);
        QCOMPARE(threw, broken);
        QCOMPARE(chosen, path); // the name last chosen, also when its page failed
        QCOMPARE(pages.chosenPage(), PageRef({path, 0}));
        QCOMPARE(pages.onScreen().isFile(), !broken);
        QCOMPARE(bannerUpdates, broken ? 0 : 1);
    }

    void pageWithinTheFileComesBackAtStart() {
        WorkFolders folders;
        const QString settings = folders.path("config");
        const QString tiff = folders.docs() + "/register.tif";
        writeFile(tiff, multiPageTiff({pageMarkedAt(0), pageMarkedAt(1), pageMarkedAt(2)}));
        {
            auto form = std::make_unique<TForm1>(folders.programFolder(), QString(), settings);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            QApplication::setActiveWindow(form.get());
            form->ui.Memo1->setFocus();
            form->OpenPicture(tiff);
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
            form->Workspace.TextFileName = folders.docs() + "/register.txt";
            doubleClickPane(form.get()); // the quick save writes the resume file
        }
        QCOMPARE(readFile(folders.resumeFile()),
                 (folders.docs() + "/register.txt\r\n" + tiff + "\r\n").toUtf8()); // as before
        auto form = std::make_unique<TForm1>(folders.programFolder(), QString(), settings);
        form->show();
        QCOMPARE(form->Pages->chosenPage(), PageRef({tiff, 2}));
        QVERIFY(form->ui.Label1->caption().endsWith(tiff + " (стр. 3 из 3)"));
        QCOMPARE(drawnCorner(*form), cornerOf(2));
    }

    void pageMemoryKeepsTheRecentFiles() {
        QJsonValue section;
        for (int i = 0; i < kRememberedFiles + 5; ++i)
            section = rememberPage(section, QStringLiteral("/f%1.pdf").arg(i), i);
        section = rememberPage(section, QStringLiteral("/f100.pdf"), 7); // again: moves up
        QCOMPARE(rememberedPage(section, QStringLiteral("/f100.pdf")), 7);
        QCOMPARE(rememberedPage(section, QStringLiteral("/f104.pdf")), 104);
        QCOMPARE(rememberedPage(section, QStringLiteral("/f5.pdf")), 5);
        QCOMPARE(rememberedPage(section, QStringLiteral("/f4.pdf")), 0); // the oldest went
        QCOMPARE(section.toObject().value("files").toArray().size(), kRememberedFiles);
        QCOMPARE(rememberedPage(QJsonValue(QStringLiteral("not a section")), "/f5.pdf"), 0);
    }

    // Rendering at the size drawn: the sizes halved from the page's own, the part on screen of a
    // large one, and rendering again only when the drawing needs it.
    void renderingFollowsTheDrawing_data() {
        QTest::addColumn<QList<QSize>>("drawn");
        QTest::addColumn<QList<QRect>>("visible");
        QTest::addColumn<QList<QSize>>("renderSize");
        QTest::addColumn<QList<QRect>>("part");
        QTest::addColumn<int>("renders");
        // The page is 8000 x 10000; up to two million pixels are rendered whole.
        const QRect screen(0, 0, 500, 400);
        QTest::newRow("small: the whole page, a zoom within the size halved")
            << QList<QSize>{{760, 950}, {800, 1000}, {640, 800}}
            << QList<QRect>{screen, screen, screen}
            << QList<QSize>{{1000, 1250}, {1000, 1250}, {1000, 1250}}
            << QList<QRect>{{0, 0, 1000, 1250}, {0, 0, 1000, 1250}, {0, 0, 1000, 1250}} << 1;
        QTest::newRow("sharper beyond it, smaller far below it")
            << QList<QSize>{{760, 950}, {1001, 1251}, {300, 375}}
            << QList<QRect>{screen, screen, screen}
            << QList<QSize>{{1000, 1250}, {2000, 2500}, {500, 625}}
            << QList<QRect>{{0, 0, 1000, 1250}, {0, 0, 1000, 800}, {0, 0, 500, 625}} << 3;
        QTest::newRow("large: what is on screen and a screen around it, again beyond that")
            << QList<QSize>{{4000, 5000}, {4000, 5000}, {4000, 5000}}
            << QList<QRect>{{1000, 1000, 500, 400}, {1400, 1300, 500, 400}, {3000, 3000, 500, 400}}
            << QList<QSize>{{4000, 5000}, {4000, 5000}, {4000, 5000}}
            << QList<QRect>{{500, 600, 1500, 1200},
                            {500, 600, 1500, 1200},
                            {2500, 2600, 1500, 1200}}
            << 2;
    }

    void renderingFollowsTheDrawing() {
        QFETCH(QList<QSize>, drawn);
        QFETCH(QList<QRect>, visible);
        QFETCH(QList<QSize>, renderSize);
        QFETCH(QList<QRect>, part);
        QFETCH(int, renders);
        int calls = 0;
        platform::RenderedPage page(
            {8000, 10000},
            [&](QSize size, QRect what, int) {
                ++calls;
                QImage image(what.size(), QImage::Format_RGB32);
                image.fill(size.width()); // tells the size it was rendered at
                return image;
            },
            1 << 21);
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            page.prepare(drawn[i], visible[i], 0);
            const QString step = QStringLiteral("step %1").arg(i);
            QVERIFY2(page.renderedSize() == renderSize[i], qPrintable(step));
            QVERIFY2(page.renderedPart() == part[i], qPrintable(step));
            QCOMPARE(page.image().size(), part[i].size());
        }
        QCOMPARE(calls, renders);
        // A turn renders again, turned.
        page.prepare(drawn.last(), visible.last(), 1);
        QCOMPARE(calls, renders + 1);
    }

    void failedRenderingKeepsWhatWasThere() {
        bool fail = false;
        platform::RenderedPage page({800, 1000}, [&](QSize, QRect what, int) {
            if (fail)
                throw platform::PlatformError(QStringLiteral("broken"));
            return QImage(what.size(), QImage::Format_RGB32);
        });
        page.prepare({400, 500}, {0, 0, 400, 500}, 0);
        fail = true;
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError,
                                 page.prepare({800, 1000}, {0, 0, 800, 1000}, 0));
        QCOMPARE(page.renderedSize(), QSize(400, 500));
        QVERIFY(!page.image().isNull());
    }

    // A page tree whose count says more pages than the file has objects (poppler then counts
    // none): the pages the tree holds are shown, flat or in nested nodes that overstate too.
    void overstatedPageCountShowsThePagesThere_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("widths"); // of the pages, in points, in order
        const QByteArray stream = "<< /Length 0 >>\nstream\n\nendstream";
        const auto page = [](int parent, int width) {
            return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox [0 0 " +
                   QByteArray::number(width) + " 100] /Contents 3 0 R >>";
        };
        QTest::newRow("flat") << handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [4 0 R 5 0 R] "
                                                 "/Count 2000000000 >>",
                                                 stream, page(2, 200), page(2, 300)})
                              << QList<int>{200, 300};
        QTest::newRow("nested") << handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [4 0 R 5 0 R]\n"
                                                   "   /Count\n 999999 >>",
                                                   stream, page(2, 200),
                                                   "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 "
                                                   "0 R] /Count 999998 >>",
                                                   page(5, 300), page(5, 400)})
                                << QList<int>{200, 300, 400};
    }

    void overstatedPageCountShowsThePagesThere() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, widths);
        const QString path = m_folder->filePath("counted.pdf");
        writeFile(path, bytes);
        const auto document = platform::PdfDocument::open(path);
        QCOMPARE(document->pageCount(), widths.size());
        for (qsizetype i = 0; i < widths.size(); ++i) {
            QCOMPARE(document->pageSize(int(i)), QSizeF(widths[i], 100));
            QVERIFY(!document->render(int(i), 1, {0, 0, 10, 10}, 0).isNull());
        }
        QCOMPARE(readFile(path), bytes); // put right as read, never on disk
    }

    // A document's file read on one thread, held halfway through its parse or a page's drawing:
    // another thread meanwhile opens PDFs (that one too), counts, draws and closes them, without
    // waiting for it. Were it to wait, the held read would see its deadline pass.
    void documentsDoNotWaitForEachOther_data() {
        QTest::addColumn<bool>("holdTheParse"); // or else the drawing of a page
        QTest::newRow("parse") << true;
        QTest::newRow("drawing") << false;
    }

    void documentsDoNotWaitForEachOther() {
        QFETCH(bool, holdTheParse);
        const QString held = m_folder->filePath("held.pdf"), other = m_folder->filePath("o.pdf");
        writeFile(held, pdfOfPictures({pageMarkedAt(0), pageMarkedAt(1)}));
        writeFile(other, pdfOfPictures({pageMarkedAt(2)}));
        std::atomic<bool> holding = false, arm = holdTheParse, released = false, late = false;
        const std::thread::id windowThread = std::this_thread::get_id();
        platform::PdfDocument::setReadWatcher([&] {
            if (std::this_thread::get_id() == windowThread || !arm.exchange(false))
                return;
            holding = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!released && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!released)
                late = true;
        });
        const auto unwatch = qScopeGuard([] { platform::PdfDocument::setReadWatcher({}); });
        std::thread reader([&] {
            const auto document = platform::PdfDocument::open(held);
            if (!holdTheParse)
                arm = true;
            document->render(1, 1, {0, 0, 64, 48}, 0);
        });
        auto join = qScopeGuard([&] {
            released = true;
            reader.join();
        });
        QTRY_VERIFY(holding);
        for (const QString &path : {other, held}) {
            const auto document = platform::PdfDocument::open(path);
            QVERIFY(document->pageCount() >= 1);
            QCOMPARE(markerCorner(document->render(0, 1, {0, 0, 64, 48}, 0)),
                     cornerOf(path == held ? 0 : 2));
        }
        join.dismiss();
        released = true;
        reader.join();
        QVERIFY(!late);
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(PagesTest)
#include "tst_pages.moc"
