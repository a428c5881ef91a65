// Start-up to the first painted frame: the program next to a minimal Qt program that decodes
// and draws the same page, run alternately in the same session. Prints medians and ratios.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double ms;
    long kib;
};

// Runs one probe program and times it from launch until its first output line arrives. The probe
// prints "frame" and its own resident KiB, so "frame 51200" gives a kib of 51200.
Sample runOnce(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    // Output may come in pieces, so reading goes on until a line end. The 20 seconds limit each
    // wait, not the whole loop.
    while (!output.contains('\n') && process.waitForReadyRead(20000))
        output += process.readAllStandardOutput();
    // Taken before waiting for the exit, so the probe's shutdown is not counted.
    const double ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(20000);
    const QList<QByteArray> words = output.trimmed().split(' ');
    // One run without a frame ends the whole benchmark, since a missing sample would skew the
    // medians.
    if (words.value(0) != "frame") {
        std::fprintf(stderr, "%s gave no frame: %s\n", qPrintable(program), output.constData());
        std::exit(1);
    }
    return {ms, words.value(1).toLong()};
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; 15 values give index
// 7, and an even count gives the upper of the middle two.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString page = QStringLiteral(QUILLORA_SAMPLE_PAGE);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;

    std::vector<double> productMs, minimalMs, productKiB, minimalKiB;
    runOnce(dir + "/firstframe_product", {}); // warm the page cache for both
    runOnce(dir + "/firstframe_minimal", {page});
    // Taking turns lets a drift in machine load or clock speed touch both programs about equally.
    for (int i = 0; i < runs; ++i) {
        const Sample product = runOnce(dir + "/firstframe_product", {});
        const Sample minimal = runOnce(dir + "/firstframe_minimal", {page});
        productMs.push_back(product.ms);
        minimalMs.push_back(minimal.ms);
        productKiB.push_back(product.kib);
        minimalKiB.push_back(minimal.kib);
    }
    const char *platform =
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData();
    std::printf("start-up to first frame (%s, median of %d)\n", platform, runs);
    // A ratio above 1 means the program is slower than the minimal one: 180 ms against 120 ms
    // prints 1.50.
    std::printf("  time:     program %7.1f ms   minimal %7.1f ms   ratio %.2f\n", median(productMs),
                median(minimalMs), median(productMs) / median(minimalMs));
    std::printf("  resident: program %7.0f KiB  minimal %7.0f KiB  ratio %.2f\n",
                median(productKiB), median(minimalKiB), median(productKiB) / median(minimalKiB));
    return 0;
}
