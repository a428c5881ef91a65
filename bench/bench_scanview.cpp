// A zoom step and a drag step with a large page picture in a 1920 × 1080 window, next to the
// floor measured in the same run: one unsmoothed drawImage of just the visible region from the
// decoded picture. Each figure is given as wall-clock time and as this process's CPU time; the
// latter stays readable when other programs load the machine.
#include "app/adjustments/adjustments.h"
#include "app/adjustments/autolevels.h"
#include "app/unit1.h"
#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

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
    while (painted.count == before && timer.elapsed() < 2000)
        QCoreApplication::processEvents();
    if (painted.count == before)
        qFatal("no repaint came");
    timings.add(timer, cpuStart);
}

// The floor: the visible part of the picture area drawn once, from the decoded picture.
void timeFloor(const platform::PictureBox *box, QImage &canvas, Timings &timings) {
    const QRect target = box->displayRect().translated(box->pos());
    const double cpuStart = cpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(target & canvas.rect());
    painter.drawImage(target, box->picture());
    painter.end();
    timings.add(timer, cpuStart);
}

void report(const char *what, const Timings &product, const Timings &floor,
            const char *baseline = "floor") {
    for (const bool wall : {true, false}) {
        const bench::Figures p = bench::figures(wall ? product.wall : product.cpu);
        const bench::Figures f = bench::figures(wall ? floor.wall : floor.cpu);
        std::printf("  %-10s %-4s Quillora median %6.2f ms, p90 %6.2f ms | %s median %6.2f ms, "
                    "p90 %6.2f ms | ratio of medians %.2f\n",
                    wall ? what : "", wall ? "wall" : "cpu", p.median, p.p90, baseline, f.median,
                    f.p90, p.median / f.median);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication app(argc, argv);
    const int steps = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QTemporaryDir resumeFolder;

    FormatProbe probe;
    probe.resize(10, 10);
    probe.show();
    if (!QTest::qWaitForWindowExposed(&probe))
        qFatal("no window");
    probe.repaint();
    probe.hide();

    std::printf("Zoom and drag steps in a 1920 x 1080 window (%s), %d steps each\n",
                qPrintable(QGuiApplication::platformName()), steps);
    for (const QSize size : {QSize(6000, 8000), QSize(10000, 14000)}) {
        const QString path = bench::pagePicture(size, "jpg");
        TForm1 form(resumeFolder.path());
        // The layout fixes the window's size; a maximised window on a full-HD screen is wanted.
        form.setMinimumSize(0, 0);
        form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        form.resize(1920, 1080);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("no window");
        platform::PictureBox *box = form.ui.Image1;
        form.LoadPicture(path);
        bench::PaintCounter painted(box);
        QImage canvas(form.size(), probe.format);
        canvas.fill(Qt::white);
        QTest::qWait(50);

        // Untimed steps first: the first paints fill font and style caches.
        Timings warmUp, warmUpFloor;
        for (int step = 0; step < 30; ++step) {
            timeStep(painted, warmUp, [&] {
                form.ui.ScrollBar1->setValue(form.ui.ScrollBar1->value() + (step % 2 ? 1 : -1));
            });
            timeFloor(box, canvas, warmUpFloor);
        }

        Timings zoom, zoomFloor;
        for (int step = 0; step < steps; ++step) {
            timeStep(painted, zoom,
                     [&] { form.ui.ScrollBar1->setValue(form.ui.ScrollBar1->value() + 1); });
            timeFloor(box, canvas, zoomFloor);
        }

        QWindow *window = form.windowHandle();
        const QPoint grab(400, 250); // on the picture, clear of the banner and the pane
        const auto dragSteps = [&](Timings &timings, Timings *floor) {
            QPoint at = grab;
            QTest::mouseMove(window, at);
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            for (int step = 0; step < steps; ++step) {
                at += QPoint(step < steps / 2 ? 1 : -1, 0);
                timeStep(painted, timings, [&] { QTest::mouseMove(window, at); });
                if (floor)
                    timeFloor(box, canvas, *floor);
            }
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        };
        Timings drag, dragFloor;
        dragSteps(drag, &dragFloor);

        // What the window costs around the picture: the same drag with nothing to draw.
        const QImage picture = box->picture();
        box->setPicture(QImage());
        Timings bare;
        dragSteps(bare, nullptr);
        box->setPicture(picture);

        const QSize reduced = box->reducedPicture().size();
        std::printf("%d x %d picture (%.0f MP; reduced copy %d x %d), drawn %d x %d, zoom 950 to "
                    "%d:\n",
                    size.width(), size.height(), size.width() * double(size.height()) / 1e6,
                    reduced.width(), reduced.height(), box->displayRect().width(),
                    box->displayRect().height(), form.ui.ScrollBar1->value());
        report("zoom step", zoom, zoomFloor);
        report("drag step", drag, dragFloor);
        std::printf("  the same drag step with no picture: median %.2f ms wall, %.2f ms cpu\n",
                    bench::figures(bare.wall).median, bench::figures(bare.cpu).median);
        std::printf("  resident memory %.0f MB\n", bench::residentMegabytes());

        // Zoom and drag steps from the start zoom and place, timed without a floor: for comparing
        // the page shown one way with the same page shown another, measured the same way.
        const auto stepsOnly = [&](Timings &zoomSteps, Timings &dragSteps_) {
            form.ui.ScrollBar1->setValue(950);
            box->move(0, 0);
            Timings warm;
            for (int step = 0; step < 30; ++step)
                timeStep(painted, warm, [&] {
                    form.ui.ScrollBar1->setValue(form.ui.ScrollBar1->value() + (step % 2 ? 1 : -1));
                });
            for (int step = 0; step < steps; ++step)
                timeStep(painted, zoomSteps,
                         [&] { form.ui.ScrollBar1->setValue(form.ui.ScrollBar1->value() + 1); });
            form.ui.ScrollBar1->setValue(950);
            dragSteps(dragSteps_, nullptr);
        };

        // The page through auto levels and a contrast step, against the same page shown as it
        // is, in alternating rounds so that the machine's other load falls on both alike; then
        // the first frame after auto levels are switched on, the page's histogram included
        // (measured afresh each time, as for a new page).
        {
            Timings plainZoom, plainDrag, adjustedZoom, adjustedDrag, autoLevelsFrame;
            PictureAdjustments levelsAndContrast;
            levelsAndContrast.autoLevels = true;
            levelsAndContrast.contrast = 1;
            for (int round = 0; round < 3; ++round) {
                form.SetAdjustments({});
                stepsOnly(plainZoom, plainDrag);
                form.SetAdjustments(levelsAndContrast);
                stepsOnly(adjustedZoom, adjustedDrag);
            }
            form.SetAdjustments({});
            form.ui.ScrollBar1->setValue(950);
            form.activateWindow();
            if (!QTest::qWaitForWindowActive(&form))
                qFatal("the window did not become active: keys would not reach it");
            form.ui.Memo1->setFocus();
            for (int round = 0; round < 20; ++round) {
                form.PageTones.reset();
                timeStep(painted, autoLevelsFrame,
                         [&] { QTest::keyClick(form.ui.Memo1, Qt::Key_L, Qt::ControlModifier); });
                timeStep(painted, warmUp,
                         [&] { QTest::keyClick(form.ui.Memo1, Qt::Key_L, Qt::ControlModifier); });
            }
            // What the histogram costs alone, on the copy it is taken from.
            Timings histogram;
            ToneRanges ranges;
            for (int round = 0; round < 20; ++round) {
                const double cpuStart = cpuMilliseconds();
                QElapsedTimer timer;
                timer.start();
                ranges = autoLevelRanges(sampleHistogram(box->reducedPicture()));
                histogram.add(timer, cpuStart);
            }
            std::printf("Auto levels and a contrast step, against the page as it is:\n");
            report("zoom step", adjustedZoom, plainZoom, "as it is");
            report("drag step", adjustedDrag, plainDrag, "as it is");
            const bench::Figures first = bench::figures(autoLevelsFrame.wall);
            std::printf("  first frame after Ctrl+L, histogram included: median %.2f ms, p90 "
                        "%.2f ms wall (%.2f ms cpu)\n",
                        first.median, first.p90, bench::figures(autoLevelsFrame.cpu).median);
            std::printf("  of which the histogram of the %d x %d reduced copy: median %.2f ms wall "
                        "(%.2f ms cpu), on the UI thread; red range %d-%d\n",
                        box->reducedPicture().width(), box->reducedPicture().height(),
                        bench::figures(histogram.wall).median, bench::figures(histogram.cpu).median,
                        ranges.red.low, ranges.red.high);
        }

        if (size != QSize(10000, 14000))
            continue;
        // The same steps on the page turned a quarter, against the unturned page measured the
        // same way right before: both opened afresh, so both draw from the reduced decode.
        Timings upZoom, upDrag, turnedZoom, turnedDrag, preTurnedZoom, preTurnedDrag;
        form.LoadPicture(path);
        stepsOnly(upZoom, upDrag);
        form.TurnPicture(1); // turned once shown: its reduced decode is turned at once
        const QSize turnedReduced = box->reducedPicture().size();
        stepsOnly(turnedZoom, turnedDrag);
        form.LoadPicture(path); // opened while turned: the decode scale suits the turned page
        const QSize preTurnedReduced = box->reducedPicture().size();
        stepsOnly(preTurnedZoom, preTurnedDrag);
        form.TurnPicture(-1);
        std::printf("Turned a quarter (reduced decode %d x %d when turned after opening, %d x %d "
                    "when opened turned), against the unturned page:\n",
                    turnedReduced.width(), turnedReduced.height(), preTurnedReduced.width(),
                    preTurnedReduced.height());
        std::printf(" turned after opening:\n");
        report("zoom step", turnedZoom, upZoom, "unturned");
        report("drag step", turnedDrag, upDrag, "unturned");
        std::printf(" opened turned:\n");
        report("zoom step", preTurnedZoom, upZoom, "unturned");
        report("drag step", preTurnedDrag, upDrag, "unturned");
    }
    return 0;
}
