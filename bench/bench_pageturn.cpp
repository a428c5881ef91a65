// Paging through large JPEG pages, each figure next to djpeg's full decode of the same file in
// the same run:
// - the next page's first painted frame after 2 s on the current page (its neighbours' first
//   frames decoded ahead meanwhile: "warm"), and right after arriving on it ("cold": decoded on
//   demand);
// - the zoom that needs the whole picture;
// - the resident memory with both neighbours of a 140-megapixel page held, next to the same
//   without decoding ahead, each measured in a fresh child process of this program.
#include "app/pages/paging.h"
#include "app/pageviews/pageviews.h"
#include "app/prefetch/decodeahead.h"
#include "app/prefetch/pageprefetcher.h"
#include "app/unit1.h"
#include "bench/benchsupport.h"
#include "bench/benchwindow.h"
#include "platform/hugepages.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

// How long a page is looked at before the key, in the warm case.
constexpr int kReadingMs = 2000;

struct Window : bench::ShownWindow {
    explicit Window(bool prefetch = true)
        : ShownWindow([prefetch](TForm1 &form) {
              if (!prefetch)
                  form.PagesAhead->stop();
          }) {}

    void pageKey(Qt::Key key) {
        const PageRef before = form.Pages->chosenPage();
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        if (form.Pages->chosenPage() == before)
            qFatal("the page key opened nothing");
    }

    // Lets the page be read: the delay passes and the neighbours are decoded, as the event
    // loop runs; returns once their first frames are held. Waits for the delay itself rather
    // than for its interval (a loaded machine fires it late), and counts only the neighbours
    // (the shown page's own picture may be held too, when it came as a frame).
    void settle(int neighbours = 2) {
        QElapsedTimer waited;
        waited.start();
        while (form.PagesAhead->settling() && waited.elapsed() < 10000)
            QTest::qWait(5);
        form.PagesAhead->prefetcher()->waitUntilIdle();
        QCoreApplication::processEvents();
        const QList<PrefetchItem> held = form.PagesAhead->prefetcher()->heldItems();
        const auto frames = std::count_if(held.begin(), held.end(), [](const PrefetchItem &item) {
            return item.form == PageForm::FirstFrame;
        });
        if (frames != neighbours) {
            for (const PrefetchItem &item : held)
                std::printf("  held: %s page %d, %s\n", qPrintable(item.page.path),
                            item.page.index + 1,
                            item.form == PageForm::FirstFrame ? "first frame" : "picture");
            std::fflush(stdout);
            qFatal("the neighbours were not decoded ahead");
        }
    }
};

const QStringList djpegArguments(const QString &path) {
    return {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path};
}

// In the child process: the resident memory with the middle one of three large pages shown,
// and, with `prefetch`, its two neighbours decoded ahead and held; also the built-in page's
// figure and the size of the reduced decode.
int measureMemory(const QString &largePage, bool prefetch) {
    Window window(prefetch);
    const double builtIn = bench::residentMegabytes();
    const QString folder = bench::threePageFolder(largePage);
    window.untilPainted([&] { window.form.OpenPicture(folder + QStringLiteral("/page2.jpg")); });
    if (prefetch)
        window.settle();
    else
        QTest::qWait(window.form.PagesAhead->settleMs() + 20);
    QTest::qWait(100);
    const double shown = bench::residentMegabytes();
    const double reduced =
        double(window.form.ui.Image1->reducedPicture().sizeInBytes()) / 1048576.0;
    std::printf("%.1f %.1f %.1f\n", builtIn, shown, reduced);
    return 0;
}

struct MemoryFigures {
    double builtIn, shown, reduced;
};

MemoryFigures memoryInChild(const QString &largePage, bool prefetch) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory"), largePage,
                 prefetch ? QStringLiteral("prefetch") : QStringLiteral("none")});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the memory measurement failed");
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toDouble(), figures.value(2).toDouble()};
}

// A TIFF of `pages` small uncompressed RGB pages, written once into the benchmarks' folder, each
// in a folder of its own (so that its only neighbours are its own pages).
QString manyPageTiff(int pages) {
    const QString folder = QStringLiteral("/tmp/quillora-bench/tiff-%1").arg(pages);
    const QString path = folder + QStringLiteral("/pages.tif");
    if (QFile::exists(path))
        return path;
    QDir().mkpath(folder);
    const int width = 64, height = 48, stripBytes = width * height * 3;
    const int entries = 10, directoryBytes = 2 + entries * 12 + 4;
    const int pageBytes = 8 + stripBytes + directoryBytes; // bits-per-sample values, strip, IFD
    QByteArray tiff("II*\0", 4);
    const auto u16 = [&](int v) { tiff.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&](qint64 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xff));
    };
    u32(8 + 8 + stripBytes); // the first directory, after its page's values and strip
    QByteArray strip(stripBytes, char(0));
    for (int i = 0; i < stripBytes; ++i)
        strip[i] = char((i * 7) & 0xff);
    for (int page = 0; page < pages; ++page) {
        const qint64 start = 8 + qint64(page) * pageBytes;
        u16(8), u16(8), u16(8), u16(0); // bits per sample, at start
        tiff.append(strip);             // at start + 8
        const auto entry = [&](int tag, int type, int count, qint64 value) {
            u16(tag), u16(type), u32(count), u32(value);
        };
        u16(entries);
        entry(256, 3, 1, width);
        entry(257, 3, 1, height);
        entry(258, 3, 3, start);
        entry(259, 3, 1, 1); // no compression
        entry(262, 3, 1, 2); // RGB
        entry(273, 4, 1, start + 8);
        entry(277, 3, 1, 3);
        entry(278, 3, 1, height);
        entry(279, 4, 1, stripBytes);
        entry(284, 3, 1, 1);
        u32(page + 1 < pages ? start + pageBytes + 8 + stripBytes : 0);
    }
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    if (!QFile::rename(file.fileName(), path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A PDF of `pages` pages, each drawing a line and carrying a long comment (so that the file is
// large, as a scanner's are), written once; with `damaged`, its cross-reference table is cut
// out, so that poppler reads the whole file to rebuild it at each open.
QString largePdf(int pages, bool damaged) {
    const QString folder = QStringLiteral("/tmp/quillora-bench/pdf-%1-%2")
                               .arg(pages)
                               .arg(damaged ? QStringLiteral("damaged") : QStringLiteral("whole"));
    const QString path = folder + QStringLiteral("/pages.pdf");
    if (QFile::exists(path))
        return path;
    QDir().mkpath(folder);
    QByteArray pdf("%PDF-1.4\n");
    QList<qint64> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(3 + 2 * page) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    const QByteArray filler = "% " + QByteArray(30000, 'x') + "\n";
    for (int page = 0; page < pages; ++page) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
               QByteArray::number(4 + 2 * page) + " 0 R >>");
        const QByteArray content =
            filler + "0 0 0 RG 4 w 50 " + QByteArray::number(100 + page % 600) + " m 545 700 l S";
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
               "\nendstream");
    }
    const qint64 xref = pdf.size();
    if (!damaged) {
        pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (const qint64 offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    if (!QFile::rename(file.fileName(), path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

struct StepStalls {
    QList<double> zoom, turn;
};

// A zoom step and a page turn within a TIFF, each with the 400 ms after it (when the decode
// ahead is asked for the neighbours): the longest stall of the window's thread.
StepStalls stallsIn(const QString &tiff, int rounds) {
    Window window;
    window.form.OpenPicture(tiff);
    // On its first page only the next one is a neighbour.
    const auto settle = [&] { window.settle(window.form.Pages->chosenPage().index == 0 ? 1 : 2); };
    settle();
    StepStalls stalls;
    for (int round = 0; round <= rounds; ++round) {
        bench::StallWatch watch;
        watch.start();
        window.form.StepZoom(round % 2 ? -1 : 1);
        watch.runFor(400);
        const double zoom = watch.stop();
        settle();
        watch.start();
        window.pageKey(round % 2 ? Qt::Key_PageUp : Qt::Key_PageDown);
        watch.runFor(400);
        const double turn = watch.stop();
        settle();
        if (round > 0) {
            stalls.zoom << zoom;
            stalls.turn << turn;
        }
    }
    return stalls;
}

// A zoom step and a page turn in files of many pages, and in a damaged one, against the same in
// a small or whole one: what counting their pages and reopening them costs the window.
void measureManyPages(int rounds) {
    std::printf("A zoom step and a page turn within a TIFF of 100,000 pages against the same in "
                "one of 3 pages: the longest stall of the window's thread in the 400 ms from the "
                "key; median of %d (target: ratio <= 1.2)\n",
                rounds);
    {
        const StepStalls many = stallsIn(manyPageTiff(100000), rounds);
        const StepStalls few = stallsIn(manyPageTiff(3), rounds);
        for (const auto &[name, product, healthy] :
             {std::tuple{"zoom step", &many.zoom, &few.zoom},
              std::tuple{"page turn", &many.turn, &few.turn}}) {
            const double m = bench::figures(*product).median, f = bench::figures(*healthy).median;
            std::printf("  %-9s  100,000 pages %6.1f ms   3 pages %6.1f ms   ratio %.2f\n", name, m,
                        f, m / f);
        }
    }

    std::printf("The same in a PDF of 3,000 pages (90 MB) whose cross-reference table is cut "
                "off, against the same PDF whole\n");
    {
        const StepStalls damaged = stallsIn(largePdf(3000, true), rounds);
        const StepStalls whole = stallsIn(largePdf(3000, false), rounds);
        for (const auto &[name, product, healthy] :
             {std::tuple{"zoom step", &damaged.zoom, &whole.zoom},
              std::tuple{"page turn", &damaged.turn, &whole.turn}}) {
            const double m = bench::figures(*product).median, f = bench::figures(*healthy).median;
            std::printf("  %-9s  damaged %6.1f ms   whole %6.1f ms   ratio %.2f\n", name, m, f,
                        m / f);
        }
    }
}

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "prefetch");
    const bool manyPagesOnly = argc > 1 && QByteArray(argv[1]) == "--many-pages";
    const int rounds = argc > 1 && !manyPagesOnly ? QByteArray(argv[1]).toInt() : 5;
    if (manyPagesOnly) {
        measureManyPages(rounds); // those rows alone
        return 0;
    }

    std::printf("Alt+PageDown to a large JPEG page, to its first painted frame, vs djpeg's full "
                "decode; median of %d.\n  warm: after %d ms on the page before (its neighbours "
                "decoded ahead); cold: right after arriving on it (decoded on demand)\n",
                rounds, kReadingMs);
    const QList<QSize> sizes = {{6000, 8000}, {10000, 14000}};
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const QString folder = bench::threePageFolder(page);
        Window window;
        window.form.OpenPicture(folder + QStringLiteral("/page2.jpg"));
        bench::runMilliseconds(QStringLiteral("djpeg"), djpegArguments(page)); // warm the cache
        QList<double> bare, scaledBare, warm, cold;
        int scale = 1, served = 0;
        for (int round = 0; round <= rounds; ++round) {
            // On page 2: read it, while djpeg runs once the worker is done (not beside it).
            QElapsedTimer reading;
            reading.start();
            window.settle();
            const double djpeg =
                bench::runMilliseconds(QStringLiteral("djpeg"), djpegArguments(page));
            // The floor of any decode at that scale: the entropy decoding of every coefficient
            // stays, whatever the scale.
            const double scaledDjpeg = bench::runMilliseconds(
                QStringLiteral("djpeg"),
                QStringList{QStringLiteral("-scale"), QStringLiteral("1/%1").arg(scale)} +
                    djpegArguments(page));
            QTest::qWait(int(qMax<qint64>(0, kReadingMs - reading.elapsed())));

            const int servedBefore = window.form.PagesAhead->prefetcher()->pagesServed();
            const double next = window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
            const bool fromMemory =
                window.form.PagesAhead->prefetcher()->pagesServed() > servedBefore;
            // Back at once: page 2 was on screen, not decoded ahead.
            const double back = window.untilPainted([&] { window.pageKey(Qt::Key_PageUp); });
            scale = size.width() / qMax(1, window.form.ui.Image1->reducedPicture().width());
            if (round > 0) { // the first warms the decoder and the window
                warm << next;
                cold << back;
                bare << djpeg;
                scaledBare << scaledDjpeg;
                served += fromMemory;
            }
        }
        const double b = bench::figures(bare).median, w = bench::figures(warm).median,
                     c = bench::figures(cold).median, sb = bench::figures(scaledBare).median;
        std::printf("  %5d x %-5d  djpeg %7.1f ms   warm %6.1f ms ratio %.3f (%d of %d from "
                    "memory)   cold %7.1f ms (1/%d scale) ratio %.2f;   djpeg -scale 1/%d "
                    "%7.1f ms, cold's ratio to it %.2f\n",
                    size.width(), size.height(), b, w, w / b, served, rounds, c, scale, c / b,
                    scale, sb, c / sb);
    }
    std::printf("  targets: warm <= 0.05, cold <= 0.75\n");

    std::printf("Zoom beyond the reduced decode until the whole picture is drawn (decoded by the "
                "worker, the window not waiting) vs djpeg; median of %d\n",
                rounds);
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const QString folder = bench::threePageFolder(page);
        Window window(false); // nothing decoded beside the zoom's own decode
        window.form.OpenPicture(folder + QStringLiteral("/page1.jpg"));
        QList<double> bare, product;
        for (int round = 0; round <= rounds; ++round) {
            // Page 2 anew each round: a page seen before would come back zoomed as it was left.
            window.form.Views->forgetAll();
            window.form.ui.ScrollBar1->setValue(950);
            window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
            const QSize reduced = window.form.ui.Image1->reducedPicture().size();
            // The first zoom value whose drawing the reduced decode no longer serves.
            const int zoom = reduced.height() + 1;
            // The step shows at once from the reduced copy; timed until the whole, made by the
            // worker, is drawn.
            QElapsedTimer sharp;
            sharp.start();
            window.untilPainted([&] { window.form.ui.ScrollBar1->setValue(zoom); });
            while (window.form.ui.Image1->needsWholePicture()) {
                if (sharp.elapsed() > 60000)
                    qFatal("the zoom decoded nothing");
                QTest::qWait(2);
            }
            window.form.ui.Image1->repaint(); // drawn from the whole, if its paint was not yet
            const double whole = double(sharp.nsecsElapsed()) / 1e6;
            window.pageKey(Qt::Key_PageUp);
            const double djpeg =
                bench::runMilliseconds(QStringLiteral("djpeg"), djpegArguments(page));
            if (round > 0) {
                product << whole;
                bare << djpeg;
            }
        }
        const double b = bench::figures(bare).median, p = bench::figures(product).median;
        std::printf("  %5d x %-5d  djpeg %7.1f ms   Quillora zoom %7.1f ms   ratio %.2f\n",
                    size.width(), size.height(), b, p, p / b);
    }

    measureManyPages(rounds);

    const QString largest = bench::pagePicture(sizes.last(), "jpg");
    const MemoryFigures alone = memoryInChild(largest, false);
    const double allowed = alone.builtIn + 1.5 * alone.reduced;
    std::printf("Resident memory with the %d x %d page shown at zoom 950: %.0f MB; with the "
                "built-in page %.0f MB, reduced decode %.1f MB, so at most %.0f MB allowed; "
                "ratio %.2f\n",
                sizes.last().width(), sizes.last().height(), alone.shown, alone.builtIn,
                alone.reduced, allowed, alone.shown / allowed);
    std::printf("With both neighbours' first frames decoded ahead and held, against the same "
                "without decoding ahead (target <= 1.3):\n");
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const MemoryFigures without = memoryInChild(page, false);
        const MemoryFigures ahead = memoryInChild(page, true);
        std::printf("  %5d x %-5d  %.0f MB against %.0f MB   ratio %.2f\n", size.width(),
                    size.height(), ahead.shown, without.shown, ahead.shown / without.shown);
    }
    return 0;
}
