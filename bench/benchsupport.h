#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace bench {

// The page pictures the benchmarks work on: made once from the sample page, scaled up and given
// a photograph's grain, and kept in /tmp (never in the repository).
QString pagePicture(QSize size, const char *format);
// A folder beside that page with three pages, each that page (hard links): page1, page2, page3
// with its extension.
QString threePageFolder(const QString &page);

struct Figures {
    double median;
    double p90;
};
Figures figures(QList<double> milliseconds);

// Resident memory of this process, in megabytes.
double residentMegabytes();

// Counts the paints of a widget, so that a step is timed until its repaint is done.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

    // Runs the event loop until a paint after the first `before` ones; ends the benchmark when
    // none came within timeoutMs of the timer's start.
    void waitForPaintAfter(int before, const QElapsedTimer &timer, qint64 timeoutMs) const {
        while (count == before && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents();
        if (count == before)
            qFatal("no repaint came");
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The longest time the window's thread went without handling its events, measured by a timer
// that ticks every millisecond: whatever a step, a paint or a result landing held it for.
class StallWatch : public QObject {
public:
    StallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stop() {
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    void runFor(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the tick wakes it
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

// Wall-clock milliseconds of running a program to its end.
double runMilliseconds(const QString &program, const QStringList &arguments);

} // namespace bench
