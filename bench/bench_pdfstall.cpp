// The window beside a decode ahead of a damaged PDF: while the worker parses a 600 MB PDF whose
// cross-reference table and trailer are cut off (poppler then reads the whole file to rebuild
// them), the window's thread keeps opening, counting and drawing a healthy PDF page, as paging and
// zooming do. The longest of those steps, next to the same steps with no worker busy (the floor),
// and their ratio. The damaged file is written into a temporary folder and removed afterwards.
#include "app/pages/pagesource.h"
#include "app/pages/preparedpage.h"
#include "app/prefetch/pageprefetcher.h"
#include "bench/benchsupport.h"
#include "tests/support/handwrittenpdf.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr int kPages = 600;
constexpr qint64 kPageBytes = qint64(1) << 20; // each page's content stream

// Pages of one content stream each, lines of comments (nothing drawn), a trailer after the page
// tree as a file made for reading from the web has one there, and no cross-reference table or
// trailer after the last object: cut off, as a copy stopped halfway leaves it.
void writeDamagedPdf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray kids;
    for (int i = 0; i < kPages; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    file.write("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
               "<< /Type /Pages /Kids [" +
               kids + "] /Count " + QByteArray::number(kPages) + " >>\nendobj\ntrailer\n<< /Size " +
               QByteArray::number(3 + 2 * kPages) + " /Root 1 0 R >>\n");
    QByteArray content;
    const QByteArray line = "% " + QByteArray(77, 'x') + "\n";
    while (content.size() + line.size() <= kPageBytes)
        content += line;
    for (int i = 0; i < kPages; ++i) {
        file.write(QByteArray::number(3 + 2 * i) +
                   " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                   QByteArray::number(4 + 2 * i) + " 0 R >>\nendobj\n" +
                   QByteArray::number(4 + 2 * i) + " 0 obj\n<< /Length " +
                   QByteArray::number(content.size()) + " >>\nstream\n");
        file.write(content);
        file.write("\nendstream\nendobj\n");
    }
    if (!file.flush())
        qFatal("cannot write %s", qPrintable(path));
}

// A healthy one-page PDF, drawn by the window's thread: a page of text lines.
void writeHealthyPdf(const QString &path) {
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (A healthy page) Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const QByteArray pdf = handWrittenPdf(objects);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        qFatal("cannot write %s", qPrintable(path));
}

const ViewFrame kFrame{{1200, 900}, {0, 0, 1200, 900}, 0, 1.0};

// One step of the window's thread on the healthy PDF: its pages counted, its page drawn.
double windowStep(const QString &healthy) {
    QElapsedTimer timer;
    timer.start();
    if (pageCount(healthy) != 1)
        qFatal("the healthy PDF is not counted");
    preparePage(decodePageForView({healthy, 0}, kFrame, {}), kFrame);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("no temporary folder");
    const QString damaged = folder.filePath(QStringLiteral("damaged.pdf"));
    const QString healthy = folder.filePath(QStringLiteral("healthy.pdf"));
    QElapsedTimer making;
    making.start();
    writeDamagedPdf(damaged);
    writeHealthyPdf(healthy);
    std::printf("a %.0f MB PDF of %d pages, its cross-reference table cut off, made in %.1f s\n",
                double(QFile(damaged).size()) / (1 << 20), kPages, making.elapsed() / 1000.0);

    // The floor: the same steps with no worker busy, for as long as the parse below lasts.
    QElapsedTimer parse;
    parse.start();
    try {
        decodePageForView({damaged, 0}, kFrame, {});
    } catch (const std::exception &) {
    }
    const qint64 parseMs = parse.elapsed();
    windowStep(healthy); // the fonts' first look-up, once per process
    double floor = 0;
    for (QElapsedTimer spent; !spent.isValid() || spent.elapsed() < parseMs;) {
        if (!spent.isValid())
            spent.start();
        floor = std::max(floor, windowStep(healthy));
    }

    // The product: the decode ahead asked for the damaged PDF's first page, as for a neighbour;
    // the window's steps go on until it is done.
    double longest = 0;
    int steps = 0;
    QElapsedTimer busy;
    {
        PagePrefetcher prefetcher([](const PrefetchItem &item, const ViewFrame &frame,
                                     const platform::ReadProgress &progress) {
            return firstFrameOf(preparePage(decodePageForView(item.page, frame, progress), frame));
        });
        std::atomic<bool> done = false;
        prefetcher.setReadyCallback([&](const PrefetchItem &) { done = true; });
        busy.start();
        prefetcher.request({PrefetchItem{{damaged, 0}, PageForm::FirstFrame}}, kFrame);
        while (!done && busy.elapsed() < 60000) {
            longest = std::max(longest, windowStep(healthy));
            ++steps;
        }
        if (!done)
            qFatal("the damaged PDF's page was not decoded ahead");
    }
    std::printf("  the decode ahead of its first page: %.0f ms (%.0f ms on the window's thread "
                "alone)\n",
                double(busy.elapsed()), double(parseMs));
    std::printf("  longest step of the window's thread meanwhile (count and draw a healthy PDF "
                "page, %d steps): %.1f ms;  with no decode ahead: %.1f ms;  ratio %.2f "
                "(bound: 50 ms)\n",
                steps, longest, floor, longest / floor);
    return longest <= 50 ? 0 : 1;
}
