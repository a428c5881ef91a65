// Opening a large page picture, next to decoding it with the bare decoder in the same run.
#include "bench/benchsupport.h"
#include "platform/picturebox.h"
#include "platform/pictureloader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

struct Case {
    QSize size;
    const char *format;
    QString decoder; // the bare decoder, run as a program that writes to /dev/null
    QStringList arguments;
};

double openMilliseconds(const QString &path) {
    QElapsedTimer timer;
    timer.start();
    const QImage picture = platform::loadPictureFile(path);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (picture.isNull())
        qFatal("nothing decoded");
    return elapsed;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 7;
    const QList<Case> cases = {
        {{6000, 8000}, "jpg", "djpeg", {"-outfile", "/dev/null"}},
        {{10000, 14000}, "jpg", "djpeg", {"-outfile", "/dev/null"}},
        {{6000, 8000}, "png", "pngtopnm", {}},
        {{6000, 8000}, "tif", "tifftopnm", {}},
    };
    std::printf("Opening a page picture (loadPictureFile) vs the bare decoder, median of %d\n",
                rounds);
    for (const Case &c : cases) {
        const QString path = bench::pagePicture(c.size, c.format);
        const QStringList arguments = c.arguments + QStringList{path};
        // Warm the file cache and the decoders once; then alternate, so both see the same load.
        bench::runMilliseconds(c.decoder, arguments);
        openMilliseconds(path);
        QList<double> bare, product;
        for (int round = 0; round < rounds; ++round) {
            bare << bench::runMilliseconds(c.decoder, arguments);
            product << openMilliseconds(path);
        }
        const double b = bench::figures(bare).median, p = bench::figures(product).median;
        std::printf("  %-4s %5d x %-5d (%4lld MB file)  %-9s %7.1f ms   Quillora %7.1f ms   "
                    "ratio %.2f\n",
                    c.format, c.size.width(), c.size.height(), QFile(path).size() >> 20,
                    qPrintable(c.decoder), b, p, p / b);
    }

    // Then into the picture area, whose width decides the reduced copy made for drawing.
    const QString largest = bench::pagePicture({10000, 14000}, "jpg");
    const double before = bench::residentMegabytes();
    platform::PictureBox box;
    box.resize(3072, 950);
    QImage decoded = platform::loadPictureFile(largest);
    QElapsedTimer timer;
    timer.start();
    box.setPicture(std::move(decoded));
    const double copying = double(timer.nsecsElapsed()) / 1e6;
    const QImage &picture = box.picture();
    std::printf("Making the reduced copy of the 10000 x 14000 picture: %.1f ms\n", copying);
    std::printf("Resident memory with it open: %.0f MB (%.0f MB before; picture %.0f MB, "
                "reduced copy %.1f MB)\n",
                bench::residentMegabytes(), before, double(picture.sizeInBytes()) / 1048576.0,
                double(box.reducedPicture().sizeInBytes()) / 1048576.0);
    return 0;
}
