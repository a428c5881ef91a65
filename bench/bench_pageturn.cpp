// Paging through large JPEG pages: the next page's first painted frame and the zoom that needs
// the whole picture, each next to djpeg's full decode of the same file in the same run; and
// the resident memory with the 140-megapixel page shown, next to the program with its
// built-in page. The memory is measured in a fresh child process of this program.
#include "app/unit1.h"
#include "bench/benchsupport.h"
#include "platform/hugepages.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// A folder of two pages: a small one to start from, then the large one (a hard link).
QString pageFolder(const QString &largePage) {
    const QString folder = largePage + QStringLiteral(".pages");
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/page1.jpg");
    const QString second = folder + QStringLiteral("/page2.jpg");
    if (!QFile::exists(first) && !QFile::copy(bench::pagePicture({600, 800}, "jpg"), first))
        qFatal("cannot make %s", qPrintable(first));
    if (!QFile::exists(second) &&
        ::link(QFile::encodeName(largePage).constData(), QFile::encodeName(second).constData()) !=
            0 &&
        !QFile::copy(largePage, second))
        qFatal("cannot make %s", qPrintable(second));
    return folder;
}

struct Window {
    QTemporaryDir resumeFolder;
    TForm1 form{resumeFolder.path()};
    bench::PaintCounter painted{form.ui.Image1};

    Window() {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("no window");
        QApplication::setActiveWindow(&form);
        form.ui.Memo1->setFocus();
        QTest::qWait(50);
    }

    // Milliseconds from the step to the picture area's next paint.
    double untilPainted(const std::function<void()> &step) {
        const int before = painted.count;
        QElapsedTimer timer;
        timer.start();
        step();
        while (painted.count == before && timer.elapsed() < 60000)
            QCoreApplication::processEvents();
        if (painted.count == before)
            qFatal("no repaint came");
        return double(timer.nsecsElapsed()) / 1e6;
    }

    void pageKey(Qt::Key key) {
        const QString before = form.Workspace.ImageFileName;
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        if (form.Workspace.ImageFileName == before)
            qFatal("the page key opened nothing");
    }
};

const QStringList djpegArguments(const QString &path) {
    return {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path};
}

// In the child process: the resident memory with the built-in page, then with the large page.
int measureMemory(const QString &largePage) {
    Window window;
    const double builtIn = bench::residentMegabytes();
    window.form.OpenPicture(pageFolder(largePage) + QStringLiteral("/page1.jpg"));
    window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
    QTest::qWait(100);
    const double shown = bench::residentMegabytes();
    const double reduced =
        double(window.form.ui.Image1->reducedPicture().sizeInBytes()) / 1048576.0;
    std::printf("%.1f %.1f %.1f\n", builtIn, shown, reduced);
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv);
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    std::printf("Alt+PageDown to a large JPEG page, to its first painted frame, vs djpeg's full "
                "decode; median of %d\n",
                rounds);
    const QList<QSize> sizes = {{6000, 8000}, {10000, 14000}};
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const QString folder = pageFolder(page);
        Window window;
        window.form.OpenPicture(folder + QStringLiteral("/page1.jpg"));
        bench::runMilliseconds(QStringLiteral("djpeg"), djpegArguments(page)); // warm the cache
        QList<double> bare, scaledBare, product;
        int scale = 1;
        for (int round = 0; round <= rounds; ++round) {
            const double next = window.untilPainted([&] { window.pageKey(Qt::Key_PageDown); });
            scale = size.width() / qMax(1, window.form.ui.Image1->reducedPicture().width());
            window.pageKey(Qt::Key_PageUp);
            const double djpeg =
                bench::runMilliseconds(QStringLiteral("djpeg"), djpegArguments(page));
            // The floor of any decode at that scale: the entropy decoding of every coefficient
            // stays, whatever the scale.
            const double scaledDjpeg = bench::runMilliseconds(
                QStringLiteral("djpeg"),
                QStringList{QStringLiteral("-scale"), QStringLiteral("1/%1").arg(scale)} +
                    djpegArguments(page));
            if (round > 0) { // the first warms the decoder and the window
                product << next;
                bare << djpeg;
                scaledBare << scaledDjpeg;
            }
        }
        const double b = bench::figures(bare).median, p = bench::figures(product).median;
        const double sb = bench::figures(scaledBare).median;
        std::printf("  %5d x %-5d  djpeg %7.1f ms   Quillora next page %7.1f ms (1/%d scale)   "
                    "ratio %.2f;   djpeg -scale 1/%d %7.1f ms, ratio to it %.2f\n",
                    size.width(), size.height(), b, p, scale, p / b, scale, sb, p / sb);
    }

    std::printf("Zoom beyond the reduced decode (the whole picture decoded on demand) vs djpeg; "
                "median of %d\n",
                rounds);
    for (const QSize size : sizes) {
        const QString page = bench::pagePicture(size, "jpg");
        const QString folder = pageFolder(page);
        Window window;
        window.form.OpenPicture(folder + QStringLiteral("/page1.jpg"));
        QList<double> bare, product;
        for (int round = 0; round <= rounds; ++round) {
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
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), largest});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the memory measurement failed");
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    const double builtIn = figures.value(0).toDouble(), shown = figures.value(1).toDouble(),
                 reduced = figures.value(2).toDouble();
    const double allowed = builtIn + 1.5 * reduced;
    std::printf("Resident memory with the %d x %d page shown at zoom 950: %.0f MB; with the "
                "built-in page %.0f MB, reduced decode %.1f MB, so at most %.0f MB allowed; "
                "ratio %.2f\n",
                sizes.last().width(), sizes.last().height(), shown, builtIn, reduced, allowed,
                shown / allowed);
    return 0;
}
