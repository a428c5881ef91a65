#pragma once

#include "app/unit1.h"
#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace bench {

// The program's window, shown and focused as a person would have it, with its picture area's
// paints counted. For the benchmarks that time a step to the repaint it brings (they link
// Qt Test).
struct ShownWindow {
    QTemporaryDir resumeFolder;
    TForm1 form{resumeFolder.path()};
    PaintCounter painted{form.ui.Image1};

    // beforeShow changes the window before it is shown (a part taken out, for a baseline).
    explicit ShownWindow(const std::function<void(TForm1 &)> &beforeShow = {}) {
        if (beforeShow)
            beforeShow(form);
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
        painted.waitForPaintAfter(before, timer, 60000);
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

} // namespace bench
