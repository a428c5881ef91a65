/*
 * Prepares input pictures for benchmarks and turns raw timings and process data into figures. A
 * page picture is built only when its file is missing, and the three-page folder is then filled
 * from that picture's path. Both stay on disk, so later runs skip the costly scaling and encoding.
 * Failures to write files or run a program end the process through qFatal, while an unreadable
 * memory figure comes back as 0.
 */
#include "bench/benchsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench {

QString pagePicture(QSize size, const char *format) {
    const QString folder = QStringLiteral("/tmp/quillora-bench");
    QDir().mkpath(folder);
    // Size and format are the cache key: 800 by 600 as jpg gives page-800x600.jpg.
    const QString path = QStringLiteral("%1/page-%2x%3.%4")
                             .arg(folder)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QLatin1String(format));
    if (QFile::exists(path))
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QImage page = QImage(QStringLiteral(":/sample_page.jpg"))
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    // Grain, as a camera gives: it also keeps the file as large as a real photograph's.
    quint32 seed = 12345;
    for (int y = 0; y < page.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            // The fixed seed and wrapping unsigned arithmetic give the same grain on every run, so
            // timings stay comparable.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so grain runs from -8 to 7; one value shifts all
            // three channels.
            const int grain = int(seed >> 28) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    // Written under another name and renamed when complete, so an interrupted run leaves nothing
    // that the exists check would accept.
    const QString partial = path + QStringLiteral(".part");
    QImageWriter writer(partial, format);
    if (qstrcmp(format, "jpg") == 0)
        writer.setQuality(90);
    if (qstrcmp(format, "tif") == 0)
        writer.setCompression(1); // LZW, as scanners write
    if (!writer.write(page) || !QFile::rename(partial, path))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QString threePageFolder(const QString &page) {
    const QString folder = page + QStringLiteral(".pages3");
    QDir().mkpath(folder);
    for (int number = 1; number <= 3; ++number) {
        const QString name =
            QStringLiteral("%1/page%2.%3").arg(folder).arg(number).arg(QFileInfo(page).suffix());
        if (QFile::exists(name))
            continue;
        // A hard link costs no extra space; where linking fails, a real copy takes its place.
        if (::link(QFile::encodeName(page).constData(), QFile::encodeName(name).constData()) != 0 &&
            !QFile::copy(page, name))
            qFatal("cannot make %s", qPrintable(name));
    }
    return folder;
}

Figures figures(QList<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    if (milliseconds.isEmpty())
        return {0, 0};
    const auto at = [&](double fraction) {
        // Rounds to the nearest rank: ten values give index 5 for the median and 8 for p90.
        return milliseconds[qsizetype(fraction * double(milliseconds.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.9)};
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is in kB, so 204800 becomes 200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double runMilliseconds(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // Started before the process, so the cost of launching it counts too.
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
