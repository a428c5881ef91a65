// The picture loader's entry on any bytes under any of the names it knows. The first byte
// chooses the extension (or none, which makes the loader try every decoder on the content);
// the rest is the file. Every outcome is a picture or a PlatformError, never a crash.
#include "platform/fileerrors.h"
#include "platform/pictureloader.h"

#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kExtensions[] = {
    "",      ".bmp", ".xpm", ".png",  ".pbm", ".pgm",  ".ppm", ".ico", ".cur",
    ".jpeg", ".jpg", ".jpe", ".jfif", ".tif", ".tiff", ".gif", ".JPG", ".icns",
};
constexpr std::size_t kExtensionCount = sizeof kExtensions / sizeof *kExtensions;

QString g_folder; // one file per extension in a folder of this process

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The decoders of JPEG, GIF, ICO and TIFF are plugins, found through the application.
    static QCoreApplication application(*argc, *argv);
    const QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    g_folder =
        QString::fromLocal8Bit(base) + QStringLiteral("/quillora-fuzz-picture-%1").arg(::getpid());
    ::mkdir(QFile::encodeName(g_folder).constData(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const QString path = g_folder + QStringLiteral("/picture") +
                         QLatin1String(kExtensions[data[0] % kExtensionCount]);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data) + 1, qint64(size - 1)) !=
                qint64(size - 1)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::abort();
        }
    }
    // Touch the pixels: a picture that claims more than it holds must still be readable.
    const auto touch = [](const QImage &picture) {
        qint64 sum = 0;
        for (int y = 0; y < picture.height(); y += 1 + picture.height() / 16)
            sum += picture.constScanLine(y)[0];
        if (sum < 0)
            std::abort();
    };
    try {
        touch(platform::loadPictureFile(path));
    } catch (const platform::PlatformError &) {
    }
    // The reduced decode a large JPEG gets, asked for at every scale.
    try {
        const int scale = 1 << (data[0] / kExtensionCount % 4);
        touch(platform::loadPictureForView(path, [scale](QSize) { return scale; }).picture);
    } catch (const platform::PlatformError &) {
    }
    return 0;
}
