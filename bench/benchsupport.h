#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace bench {

// The page pictures the benchmarks work on: made once from the sample page, scaled up and given
// a photograph's grain, and kept in /tmp (never in the repository).
QString pagePicture(QSize size, const char *format);

struct Figures {
    double median;
    double p90;
};
Figures figures(QList<double> milliseconds);

// Resident memory of this process, in megabytes.
double residentMegabytes();

// Wall-clock milliseconds of running a program to its end.
double runMilliseconds(const QString &program, const QStringList &arguments);

} // namespace bench
