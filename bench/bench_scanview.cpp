// Zoom steps and drag steps with a large page picture in a 1920 x 1080 window, next to the floor
// measured in the same run: one unsmoothed drawImage of just the visible part of the picture
// area, from the whole decoded picture, into an image of the window's device size. Each is
// measured on the page as opened, turned a quarter after opening, and opened already turned;
// then all again at a device pixel ratio of 2 (a child process under QT_SCALE_FACTOR=2: a
// 3840 x 2160 screen). The page shown through auto levels and a contrast step is measured
// against the same page shown as it is. Each figure is given as wall-clock time and as this
// process's CPU time; the latter stays readable when other programs load the machine.
#include "app/adjustments/adjustments.h"
#include "app/adjustments/autolevels.h"
#include "app/adjustments/picturetones.h"
#include "app/pages/paging.h"
#include "app/prefetch/decodeahead.h"
#include "app/prefetch/pageprefetcher.h"
#include "app/ruler/readingruler.h"
#include "app/unit1.h"
#include "bench/benchsupport.h"
#include "platform/pictureloader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <functional>
#include <tuple>

namespace {

const QSize kWindowSize(1920, 1080);
constexpr int kStartZoom = 950;

// The format the window's paints land in, learnt from one paint.
class FormatProbe : public QWidget {
public:
    QImage::Format format = QImage::Format_RGB32;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (const QPaintDevice *device = painter.paintEngine()->paintDevice();
            device && device->devType() == QInternal::Image)
            format = static_cast<const QImage *>(device)->format();
    }
};

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timings {
    QList<double> wall, cpu;
    void add(const QElapsedTimer &wallTimer, double cpuStart) {
        wall << double(wallTimer.nsecsElapsed()) / 1e6;
        cpu << cpuMilliseconds() - cpuStart;
    }
};

// Runs one step and waits until the picture area was repainted after it.
void timeStep(const bench::PaintCounter &painted, Timings &timings,
              const std::function<void()> &step) {
    const int before = painted.count;
    const double cpuStart = cpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    step();
    painted.waitForPaintAfter(before, timer, 2000);
    timings.add(timer, cpuStart);
}

// The floor: the visible part of the picture area drawn once, from the whole decoded picture,
// into an image of the window's size in device pixels.
void timeFloor(const platform::PictureBox *box, QImage &canvas, Timings &timings) {
    const QRect target = box->displayRect().translated(box->pos());
    const double cpuStart = cpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(target & QRect(QPoint(0, 0), kWindowSize));
    painter.drawImage(target, box->picture());
    painter.end();
    timings.add(timer, cpuStart);
}

struct Row {
    QString name;
    double wallRatio, cpuRatio;
};
QList<Row> rows;

void report(const QString &row, const Timings &product, const Timings &floor) {
    const bench::Figures pw = bench::figures(product.wall), fw = bench::figures(floor.wall);
    const bench::Figures pc = bench::figures(product.cpu), fc = bench::figures(floor.cpu);
    for (const bool wall : {true, false}) {
        const bench::Figures &p = wall ? pw : pc, &f = wall ? fw : fc;
        std::printf("  %-10s %-4s Quillora median %6.2f ms, p90 %6.2f ms | floor median %6.2f ms, "
                    "p90 %6.2f ms | ratio of medians %.2f\n",
                    wall ? qPrintable(row.section(QLatin1Char(','), -1).trimmed()) : "",
                    wall ? "wall" : "cpu", p.median, p.p90, f.median, f.p90, p.median / f.median);
    }
    rows << Row{row, pw.median / fw.median, pc.median / fc.median};
}

struct Bench {
    TForm1 &form;
    platform::PictureBox *box;
    bench::PaintCounter &painted;
    QImage &canvas;
    int steps;

    void zoomBy(int by) { form.ui.ScrollBar1->setValue(form.ui.ScrollBar1->value() + by); }

    // Zoom steps up from the start value and drag steps right and back, each followed by the
    // floor for the same picture area.
    void measure(const QString &row) {
        form.ui.ScrollBar1->setValue(kStartZoom);
        box->move(0, 0);
        box->picture(); // the floor's picture: decoded (and turned) before the timing
        // Untimed steps first: the first paints fill font and style caches.
        Timings warmUp, warmUpFloor;
        for (int step = 0; step < 30; ++step) {
            timeStep(painted, warmUp, [&] { zoomBy(step % 2 ? 1 : -1); });
            timeFloor(box, canvas, warmUpFloor);
        }
        Timings zoom, zoomFloor;
        for (int step = 0; step < steps; ++step) {
            timeStep(painted, zoom, [&] { zoomBy(1); });
            timeFloor(box, canvas, zoomFloor);
        }
        const int lastZoom = form.ui.ScrollBar1->value();
        form.ui.ScrollBar1->setValue(kStartZoom);
        Timings drag, dragFloor;
        dragSteps(drag, &dragFloor);
        const QSize reduced = box->reducedPicture().size();
        // A picture less than twice the largest size the reduced copy would serve has none: it
        // is drawn from itself (an integer factor of 1).
        const QString copy =
            reduced.isEmpty()
                ? QStringLiteral("none (the picture serves as its own copy)")
                : QStringLiteral("%1 x %2").arg(reduced.width()).arg(reduced.height());
        std::printf(" %s: reduced copy %s, drawn %d x %d at zoom %d to %d at zoom %d\n",
                    qPrintable(row), qPrintable(copy), PictureBoxDrawn(kStartZoom).width(),
                    PictureBoxDrawn(kStartZoom).height(), kStartZoom,
                    PictureBoxDrawn(lastZoom).height(), lastZoom);
        report(row + QStringLiteral(", zoom step"), zoom, zoomFloor);
        report(row + QStringLiteral(", drag step"), drag, dragFloor);
    }

    // The same zoom and drag steps, without a floor: the page shown one way against the same page
    // shown another, measured the same way.
    void stepsOnly(Timings &zoom, Timings &drag) {
        form.ui.ScrollBar1->setValue(kStartZoom);
        box->move(0, 0);
        Timings warmUp;
        for (int step = 0; step < 30; ++step)
            timeStep(painted, warmUp, [&] { zoomBy(step % 2 ? 1 : -1); });
        for (int step = 0; step < steps; ++step)
            timeStep(painted, zoom, [&] { zoomBy(1); });
        form.ui.ScrollBar1->setValue(kStartZoom);
        dragSteps(drag, nullptr);
    }

    // Auto levels and a contrast step against the page as it is, in alternating rounds so that
    // the machine's other load falls on both alike; then the first frame after Ctrl+L, the page's
    // histogram included (taken afresh each time, as for a new page), and the histogram alone.
    void measureAdjustments(const QString &page) {
        Timings plainZoom, plainDrag, adjustedZoom, adjustedDrag, firstFrame, histogram, warmUp;
        PictureAdjustments levelsAndContrast;
        levelsAndContrast.autoLevels = true;
        levelsAndContrast.contrast = 1;
        for (int round = 0; round < 3; ++round) {
            form.Tones->set({});
            stepsOnly(plainZoom, plainDrag);
            form.Tones->set(levelsAndContrast);
            stepsOnly(adjustedZoom, adjustedDrag);
        }
        form.Tones->set({});
        form.ui.ScrollBar1->setValue(kStartZoom);
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            qFatal("the window did not become active: keys would not reach it");
        form.ui.Memo1->setFocus();
        const auto ctrlL = [&] { QTest::keyClick(form.ui.Memo1, Qt::Key_L, Qt::ControlModifier); };
        for (int round = 0; round < 20; ++round) {
            form.Tones->pictureReplaced();
            timeStep(painted, firstFrame, ctrlL);
            timeStep(painted, warmUp, ctrlL); // off again
        }
        const QImage &sample = box->reducedPicture();
        for (int round = 0; round < 20; ++round) {
            const double cpuStart = cpuMilliseconds();
            QElapsedTimer timer;
            timer.start();
            const ToneRanges ranges = autoLevelRanges(sampleHistogram(sample));
            histogram.add(timer, cpuStart);
            if (ranges.red.low >= ranges.red.high)
                qFatal("no tone range");
        }
        std::printf(" %s, auto levels and a contrast step, against the page as it is:\n",
                    qPrintable(page));
        for (const auto &[name, product, plain] :
             {std::tuple{"zoom step", &adjustedZoom, &plainZoom},
              std::tuple{"drag step", &adjustedDrag, &plainDrag}}) {
            for (const bool wall : {true, false}) {
                const bench::Figures p = bench::figures(wall ? product->wall : product->cpu);
                const bench::Figures f = bench::figures(wall ? plain->wall : plain->cpu);
                std::printf("  %-10s %-4s adjusted median %6.2f ms, p90 %6.2f ms | as it is "
                            "median %6.2f ms, p90 %6.2f ms | ratio of medians %.2f\n",
                            wall ? name : "", wall ? "wall" : "cpu", p.median, p.p90, f.median,
                            f.p90, p.median / f.median);
            }
        }
        const bench::Figures first = bench::figures(firstFrame.wall);
        std::printf("  first frame after Ctrl+L: median %.2f ms, p90 %.2f ms wall (%.2f ms cpu); "
                    "of it the histogram of the %d x %d reduced copy, on the UI thread: median "
                    "%.2f ms wall (%.2f ms cpu)\n",
                    first.median, first.p90, bench::figures(firstFrame.cpu).median, sample.width(),
                    sample.height(), bench::figures(histogram.wall).median,
                    bench::figures(histogram.cpu).median);
    }

    // Drag steps with the reading ruler on against off, in alternating rounds so that the
    // machine's other load falls on both alike.
    void measureRuler(const QString &page) {
        Timings off, on;
        for (int round = 0; round < 3; ++round) {
            for (const bool ruled : {false, true}) {
                if (form.Ruler->isOn() != ruled)
                    form.Ruler->switchOnOff();
                form.ui.ScrollBar1->setValue(kStartZoom);
                box->move(0, 0);
                dragSteps(ruled ? on : off, nullptr);
            }
        }
        form.Ruler->switchOnOff(); // off again
        std::printf(" %s, the reading ruler on against off:\n", qPrintable(page));
        for (const bool wall : {true, false}) {
            const bench::Figures p = bench::figures(wall ? on.wall : on.cpu);
            const bench::Figures f = bench::figures(wall ? off.wall : off.cpu);
            std::printf("  %-10s %-4s ruler on median %6.2f ms, p90 %6.2f ms | off median "
                        "%6.2f ms, p90 %6.2f ms | ratio of medians %.3f\n",
                        wall ? "drag step" : "", wall ? "wall" : "cpu", p.median, p.p90, f.median,
                        f.p90, p.median / f.median);
        }
    }

    QSize PictureBoxDrawn(int zoom) const {
        return platform::PictureBox::displaySize(box->pictureSize(), QSize(box->width(), zoom));
    }

    void dragSteps(Timings &timings, Timings *floor) {
        QWindow *window = form.windowHandle();
        QPoint at(400, 250); // on the picture, clear of the banner and the pane
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        for (int step = 0; step < steps; ++step) {
            at += QPoint(step < steps / 2 ? 1 : -1, 0);
            timeStep(painted, timings, [&] { QTest::mouseMove(window, at); });
            if (floor)
                timeFloor(box, canvas, *floor);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    }
};

// At a device pixel ratio of 1, the same steps again at 2 in a child process.
void runAtDevicePixelRatio2(char *argv[], int argc) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::fflush(stdout);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the run at device pixel ratio 2 failed");
}

// A 140 MP page turned to from the page before (decoded ahead), then zoomed five wheel notches
// a tenth of a second apart, each past its reduced copy, until its whole picture is drawn: the
// longest stall of the window's thread over all that, against the whole decode the window used
// to wait for in the first step (the bare loader's, in the same run).
void measureZoomStall() {
    const QString page = bench::pagePicture(QSize(10000, 14000), "jpg");
    const QString folder = bench::threePageFolder(page);
    QList<double> stalls, sharp, bare;
    for (int round = 0; round < 4; ++round) {
        QTemporaryDir resumeFolder;
        TForm1 form(resumeFolder.path());
        form.resize(kWindowSize);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("no window");
        QApplication::setActiveWindow(&form);
        form.ui.Memo1->setFocus();
        form.OpenPicture(folder + QStringLiteral("/page1.jpg"));
        platform::PictureBox *box = form.ui.Image1;
        // Just below the zoom the reduced copy still serves: the first notch goes past it.
        form.ui.ScrollBar1->setValue(box->reducedPicture().height() - 60);
        form.PagesAhead->prefetchNeighbours();
        form.PagesAhead->prefetcher()->waitUntilIdle();
        QTest::qWait(form.PagesAhead->settleMs() + 50);
        form.PagesAhead->prefetcher()->waitUntilIdle();

        bench::StallWatch watch;
        watch.start();
        QElapsedTimer took;
        took.start();
        QTest::keyClick(form.ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        if (!form.Workspace.ImageFileName.endsWith(QStringLiteral("page2.jpg")))
            qFatal("the page key opened nothing");
        for (int notch = 0; notch < 5; ++notch) {
            watch.runFor(100);
            form.StepZoom(1);
        }
        while (box->showsFirstFrameOnly() || box->needsWholePicture()) {
            if (took.elapsed() > 30000)
                qFatal("the whole picture never came");
            watch.runFor(5);
        }
        watch.runFor(50); // its paint
        const double stall = watch.stop();
        const double untilSharp = double(took.nsecsElapsed()) / 1e6 - 50;

        QElapsedTimer decode;
        decode.start();
        if (platform::loadPictureFile(page).isNull())
            qFatal("the bare decode failed");
        const double bareDecode = double(decode.nsecsElapsed()) / 1e6;
        if (round > 0) { // the first warms the caches
            stalls << stall;
            sharp << untilSharp;
            bare << bareDecode;
        }
    }
    const double stall = bench::figures(stalls).median, whole = bench::figures(bare).median;
    std::printf("10000 x 14000 picture (140 MP), turned to, then five zoom notches past its "
                "reduced copy:\n  longest stall of the window's thread median %.1f ms (worst "
                "%.1f ms) | the whole decode it waited for before median %.1f ms | ratio %.3f "
                "(target: stall <= 50 ms); sharp after %.0f ms\n",
                stall, *std::max_element(stalls.begin(), stalls.end()), whole, stall / whole,
                bench::figures(sharp).median);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--zoom-stall") {
        measureZoomStall(); // that row alone
        return 0;
    }
    const int steps = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QTemporaryDir resumeFolder;

    FormatProbe probe;
    probe.resize(10, 10);
    probe.show();
    if (!QTest::qWaitForWindowExposed(&probe))
        qFatal("no window");
    probe.repaint();
    probe.hide();
    const qreal ratio = probe.devicePixelRatioF();

    std::printf("Zoom and drag steps in a %d x %d window at device pixel ratio %g (%s), %d steps "
                "each\n",
                kWindowSize.width(), kWindowSize.height(), ratio,
                qPrintable(QGuiApplication::platformName()), steps);
    for (const QSize size : {QSize(6000, 8000), QSize(10000, 14000)}) {
        const QString path = bench::pagePicture(size, "jpg");
        TForm1 form(resumeFolder.path());
        form.resize(kWindowSize); // a maximised window on a full-HD screen
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("no window");
        platform::PictureBox *box = form.ui.Image1;
        bench::PaintCounter painted(box);
        QImage canvas(kWindowSize * ratio, probe.format);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::white);
        Bench bench{form, box, painted, canvas, steps};
        const QString page =
            QStringLiteral("%1 MP").arg(qRound(size.width() * double(size.height()) / 1e6));

        std::printf("%d x %d picture (%s):\n", size.width(), size.height(), qPrintable(page));
        form.Pages->loadPicture(path);
        QTest::qWait(50);
        bench.measure(page + QStringLiteral(", unturned"));

        // What the window costs around the picture: the same drag with nothing to draw.
        box->setPicture(QImage());
        Timings bare;
        bench.dragSteps(bare, nullptr);
        std::printf("  the same drag step with no picture: median %.2f ms wall, %.2f ms cpu\n",
                    bench::figures(bare.wall).median, bench::figures(bare.cpu).median);

        form.Pages->loadPicture(path);
        bench.measureAdjustments(page);
        bench.measureRuler(page);
        form.TurnPicture(1); // turned once shown: its reduced decode is turned at once
        bench.measure(page + QStringLiteral(", turned after opening"));
        form.Pages->loadPicture(
            path); // opened while turned: the decode scale suits the turned page
        bench.measure(page + QStringLiteral(", opened turned"));
        form.TurnPicture(-1);
        std::printf("  resident memory %.0f MB\n", bench::residentMegabytes());
    }

    measureZoomStall();

    std::printf(
        "\nEvery row at device pixel ratio %g, ratio of medians to the floor (wall, cpu):\n",
        ratio);
    for (const Row &row : rows)
        std::printf("  %-42s %.2f  %.2f\n", qPrintable(row.name), row.wallRatio, row.cpuRatio);
    if (ratio == 1 && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        std::printf("\n");
        runAtDevicePixelRatio2(argv, argc);
    }
    return 0;
}
