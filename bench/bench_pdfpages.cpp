// Pages inside a PDF: a 1 GB PDF of 500 scanned pages opened to its first painted frame, next to
// poppler's own pdftoppm rendering that page at the same size (and to the same scan opened as a
// JPEG); what is read to show page 250, next to page 1; the resident memory with the first page
// shown, next to the program with its built-in page; and a 140-megapixel scan inside a PDF,
// opened and zoomed, next to the same scan as a JPEG. The files are made in /tmp once (img2pdf).
#include "app/pages/pagesource.h"
#include "app/pages/paging.h"
#include "app/unit1.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "platform/hugepages.h"
#include "platform/messagebox.h"
#include "platform/picturebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

constexpr int kPages = 500;

// A PDF of `pages` copies of one scan made at `dpi`, each its own JPEG stream, as img2pdf embeds
// them.
QString scanPdf(const QString &scan, int pages, int dpi, const QString &name) {
    const QString path = QStringLiteral("/tmp/quillora-bench/%1").arg(name);
    if (QFile::exists(path))
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QStringList arguments{QStringLiteral("--imgsize"), QStringLiteral("%1dpi").arg(dpi)};
    for (int i = 0; i < pages; ++i)
        arguments << scan;
    arguments << QStringLiteral("-o") << path + QStringLiteral(".part");
    QProcess img2pdf;
    img2pdf.start(QStringLiteral("img2pdf"), arguments);
    if (!img2pdf.waitForFinished(-1) || img2pdf.exitCode() != 0 ||
        !QFile::rename(path + QStringLiteral(".part"), path))
        qFatal("img2pdf failed: %s", img2pdf.readAllStandardError().constData());
    return path;
}

// Bytes this process has read through the system so far.
qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

using Window = bench::ShownWindow;

// pdftoppm rendering the page at the size the window draws it at the start zoom: poppler's floor.
double pdftoppm(const QString &pdf, int page, int height) {
    const QString page_ = QString::number(page);
    return bench::runMilliseconds(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-f"), page_, QStringLiteral("-l"), page_,
                                   QStringLiteral("-scale-to-y"), QString::number(height),
                                   QStringLiteral("-scale-to-x"), QStringLiteral("-1"), pdf,
                                   QStringLiteral("/tmp/quillora-bench/pdftoppm-out")});
}

// In a child process: the resident memory with the built-in page, then with the PDF's first page.
int measureMemory(const QString &pdf) {
    Window window;
    const double builtIn = bench::residentMegabytes();
    window.untilPainted([&] { window.form.OpenPicture(pdf); });
    QTest::qWait(100);
    std::printf("%.1f %.1f\n", builtIn, bench::residentMegabytes());
    return 0;
}

void firstFrame(const QString &pdf, const QString &scan, int rounds, const char *what) {
    Window window;
    QList<double> product, floor, asJpeg;
    for (int round = 0; round <= rounds; ++round) {
        window.form.Pages->showBuiltInPicture();
        const double opened = window.untilPainted([&] { window.form.OpenPicture(pdf); });
        const int drawnHeight = window.form.ui.Image1->displayRect().height();
        const double bare = pdftoppm(pdf, 1, drawnHeight);
        window.form.Pages->showBuiltInPicture();
        const double jpeg = window.untilPainted([&] { window.form.OpenPicture(scan); });
        if (round > 0) { // the first warms the caches
            product << opened;
            floor << bare;
            asJpeg << jpeg;
        }
    }
    const double p = bench::figures(product).median, b = bench::figures(floor).median,
                 j = bench::figures(asJpeg).median;
    std::printf("  %s: first page on screen %7.1f ms;  pdftoppm of it %7.1f ms, ratio %.2f;  "
                "the scan as a JPEG %7.1f ms, ratio %.2f\n",
                what, p, b, p / b, j, p / j);
}

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    // About 2 MB a page, as an archive's scans of a register (A4 at 300 dpi): 500 of them make
    // a gigabyte.
    const QString scan = bench::pagePicture({2480, 3508}, "jpg");
    const QString register_ = scanPdf(scan, kPages, 300, QStringLiteral("register-500-300dpi.pdf"));
    std::printf("%s: %.2f GB, %d pages of a %.1f MB scan; median of %d\n", qPrintable(register_),
                double(QFileInfo(register_).size()) / (1 << 30), kPages,
                double(QFileInfo(scan).size()) / (1 << 20), rounds);
    firstFrame(register_, scan, rounds, "1 GB PDF");

    {
        // Page 250 straight from the file's start, as the page memory opens it: what is read.
        Window window;
        const qint64 beforeFirst = bytesRead();
        window.untilPainted([&] { window.form.Pages->showPage({register_, 0}, 0); });
        const qint64 first = bytesRead() - beforeFirst;
        window.form.Pages->showBuiltInPicture();
        const qint64 beforeMiddle = bytesRead();
        QElapsedTimer timer;
        timer.start();
        window.untilPainted([&] { window.form.Pages->showPage({register_, 249}, 0); });
        const double middleMs = double(timer.nsecsElapsed()) / 1e6;
        const qint64 middle = bytesRead() - beforeMiddle;
        std::printf("  page 250: %.1f MB read in %.1f ms;  page 1: %.1f MB read, ratio %.2f "
                    "(the pages between would be %.0f MB)\n",
                    double(middle) / (1 << 20), middleMs, double(first) / (1 << 20),
                    double(middle) / double(first),
                    249 * double(QFileInfo(scan).size()) / (1 << 20));
        QList<double> next;
        for (int round = 0; round <= rounds; ++round) {
            const double ms = window.untilPainted([&] {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::AltModifier);
            });
            if (round > 0)
                next << ms;
        }
        std::printf("  Alt+PageDown within it: %7.1f ms to the next page on screen\n",
                    bench::figures(next).median);
    }

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), register_});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the memory measurement failed");
    const QList<QByteArray> memory = child.readAllStandardOutput().trimmed().split(' ');
    const double builtIn = memory.value(0).toDouble(), shown = memory.value(1).toDouble();
    std::printf("  resident memory with its first page shown: %.0f MB; with the built-in page "
                "%.0f MB: %.0f MB more (150 allowed), ratio %.2f\n",
                shown, builtIn, shown - builtIn, (shown - builtIn) / 150.0);

    // A 140-megapixel scan inside a PDF, against the same scan as a JPEG: at 1200 dpi (A4), and
    // at 96 dpi (a page of over a metre, as a scan without its inch comes out). Both are shown as
    // their JPEG: the one fine, the other large.
    const QString large = bench::pagePicture({10000, 14000}, "jpg");
    for (const int dpi : {1200, 96}) {
        const QString largePdf =
            scanPdf(large, 1, dpi, QStringLiteral("scan-140mp-%1dpi.pdf").arg(dpi));
        std::printf("%s: one page of a 140 MP scan at %d dpi; median of %d\n", qPrintable(largePdf),
                    dpi, rounds);
        firstFrame(largePdf, large, rounds, "140 MP in a PDF");
        Window window;
        QList<double> pdfZoom, jpegZoom;
        for (int round = 0; round <= rounds; ++round) {
            window.form.ui.ScrollBar1->setValue(950);
            window.untilPainted([&] { window.form.OpenPicture(largePdf); });
            const double pdf =
                window.untilPainted([&] { window.form.ui.ScrollBar1->setValue(5000); });
            window.form.ui.ScrollBar1->setValue(950);
            window.untilPainted([&] { window.form.OpenPicture(large); });
            const double jpeg =
                window.untilPainted([&] { window.form.ui.ScrollBar1->setValue(5000); });
            if (round > 0) {
                pdfZoom << pdf;
                jpegZoom << jpeg;
            }
        }
        const double p = bench::figures(pdfZoom).median, j = bench::figures(jpegZoom).median;
        std::printf(
            "  zoom 950 -> 5000: PDF %7.1f ms, JPEG %7.1f ms (each the whole scan decoded), "
            "ratio %.2f\n",
            p, j, p / j);
    }
    return 0;
}
