// The text pane with a large transcription: opening a 20 MB, 200,000-line UTF-8 text into the
// pane, saving it back, and one typed character at its end. Each figure is printed beside a
// floor measured in the same run, and the ratio between them.
#include "app/textpane/textfile.h"
#include "app/unit1.h"
#include "platform/hugepages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 200000;
volatile qsizetype g_sink = 0;  // keeps the measured work from being optimised away
constexpr int kLineBytes = 100; // with its CR LF: 20,000,000 bytes in all

QByteArray makeText() {
    // Mostly Cyrillic, as the transcriptions are: two bytes a letter.
    const QByteArray words = QStringLiteral("Номер п/п^Прибор бытовой^12-07-2013^Мясорубка "
                                            "и прочие предметы обихода, которые встречаются")
                                 .toUtf8();
    QByteArray text;
    text.reserve(qsizetype(kLines) * kLineBytes);
    for (int i = 0; i < kLines; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(6, '0') + ' ' + words;
        // Cut at a character boundary, then pad with spaces to the line's fixed length.
        qsizetype cut = kLineBytes - 2;
        while ((line[cut] & 0xC0) == 0x80)
            --cut;
        line.truncate(cut);
        line += QByteArray(kLineBytes - 2 - line.size(), ' ');
        text += line + "\r\n";
    }
    return text;
}

// The best of several runs, in milliseconds: the floor the machine allows.
double bestOf(int runs, const std::function<void()> &step) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One typed character at the end of the pane, until the pane has painted it.
double typingMs(TForm1 &form, int keys) {
    auto *pane = form.ui.Memo1;
    pane->setFocus();
    pane->moveCursor(QTextCursor::End);
    pane->viewport()->repaint();
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(pane, Qt::Key_A);
        pane->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!pane->document()->lastBlock().text().endsWith(QString(keys, QLatin1Char('a'))))
        std::fprintf(stderr, "warning: the typed keys did not reach the end of the pane\n");
    return median(times);
}

void report(const char *what, double product, const char *floorName, double floor) {
    std::printf("%-44s %9.2f ms   %-34s %9.2f ms   ratio %6.2f\n", what, product, floorName, floor,
                product / floor);
}

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv); // as the program itself starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("large.txt"));
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    const QByteArray bytes = makeText();
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    std::printf("text: %lld bytes, %d lines; best of 3 runs, typing: median of 30 keys\n\n",
                static_cast<long long>(bytes.size()), kLines);

    TForm1 form(folder.path());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    const double readFloor = bestOf(3, [&] {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            g_sink = QString::fromUtf8(file.readAll()).size();
    });
    const double readProduct = bestOf(3, [&] { g_sink = readTextFile(source).size(); });
    const double openProduct = bestOf(3, [&] {
        form.ui.Memo1->setPlainText(readTextFile(source));
        form.ui.Memo1->viewport()->repaint();
    });
    report("read and decode (readTextFile)", readProduct, "QFile::readAll + fromUtf8", readFloor);
    report("open into the pane, first paint", openProduct, "QFile::readAll + fromUtf8", readFloor);

    const double saveFloor = bestOf(3, [&] {
        QFile file(saved);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(form.ui.Memo1->toPlainText().toUtf8());
            file.flush();
            ::fsync(file.handle());
        }
    });
    const double saveProduct = bestOf(3, [&] { writeTextFile(saved, form.ui.Memo1->wholeText()); });
    report("save the pane (wholeText, CR LF, replace)", saveProduct,
           "toPlainText + toUtf8 + QFile, fsync", saveFloor);

    const double typingLarge = typingMs(form, 30);
    form.ui.Memo1->setPlainText(QStringLiteral("Далеко не каждый диктофон"));
    const double typingSmall = typingMs(form, 30);
    report("one key at the end of the large text", typingLarge, "one key in a one-line pane",
           typingSmall);
    return 0;
}
