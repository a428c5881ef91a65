// Paging through large JPEG pages, each figure next to djpeg's full decode of the same file in
// the same run:
// - the next page's first painted frame after 2 s on the current page (its neighbours' first
//   frames decoded ahead meanwhile: "warm"), and right after arriving on it ("cold": decoded on
//   demand);
// - the zoom that needs the whole picture;
// - the resident memory with both neighbours of a 140-megapixel page held, next to the same
//   without decoding ahead, each measured in a fresh child process of this program.
#include "app/pageviews/pageviews.h"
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

#include <cstdio>
#include <functional>

namespace {

// How long a page is looked at before the key, in the warm case.
constexpr int kReadingMs = 2000;

struct Window : bench::ShownWindow {
    explicit Window(bool prefetch = true)
        : ShownWindow([prefetch](TForm1 &form) {
              if (!prefetch)
                  form.Prefetch.reset();
          }) {}

    void pageKey(Qt::Key key) {
        const QString before = form.Workspace.ImageFileName;
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        if (form.Workspace.ImageFileName == before)
            qFatal("the page key opened nothing");
    }

    // Lets the page be read: the delay passes and the neighbours are decoded, as the event
    // loop runs; returns once both are held.
    void settle() {
        QTest::qWait(form.PrefetchDelay->interval() + 20);
        form.Prefetch->waitUntilIdle();
        QCoreApplication::processEvents(); // the shown page's own picture, if it came as a frame
        if (form.Prefetch->heldItems().size() != 2)
            qFatal("the neighbours were not decoded ahead");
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
        QTest::qWait(window.form.PrefetchDelay->interval() + 20);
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

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "prefetch");
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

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

            const int servedBefore = window.form.Prefetch->pagesServed();
            const double next = window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
            const bool fromMemory = window.form.Prefetch->pagesServed() > servedBefore;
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

    std::printf("Zoom beyond the reduced decode (the whole picture decoded on demand) vs djpeg; "
                "median of %d\n",
                rounds);
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const QString folder = bench::threePageFolder(page);
        Window window(false); // nothing decoded beside the zoom's own decode
        window.form.OpenPicture(folder + QStringLiteral("/page1.jpg"));
        QList<double> bare, product;
        for (int round = 0; round <= rounds; ++round) {
            // Page 2 anew each round: a page seen before would come back zoomed as it was left.
            window.form.PageViews->store = PageViewStore();
            window.form.ui.ScrollBar1->setValue(950);
            window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
            const QSize reduced = window.form.ui.Image1->reducedPicture().size();
            // The first zoom value whose drawing the reduced decode no longer serves.
            const int zoom = reduced.height() + 1;
            const double whole =
                window.untilPainted([&] { window.form.ui.ScrollBar1->setValue(zoom); });
            if (!window.form.ui.Image1->hasWholePicture())
                qFatal("the zoom decoded nothing");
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
