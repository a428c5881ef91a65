// The text pane with a large transcription: opening a 20 MB, 200,000-line UTF-8 text into the
// pane, saving it back, one typed character at its end, and typing while recovery copies of
// the pane are being taken. Each figure is printed beside a floor measured in the same run, and
// the ratio between them.
#include "app/prefetch/decodeahead.h"
#include "app/prefetch/pageprefetcher.h"
#include "app/records/fieldmarks.h"
#include "app/records/recordtyping.h"
#include "app/recovery/recoverykeeper.h"
#include "app/recovery/textrecovery.h"
#include "app/textpane/textfile.h"
#include "app/unit1.h"
#include "bench/benchsupport.h"
#include "platform/hugepages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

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

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// A burst of keys typed at the end of the pane at a fast typist's pace, the first one after a
// pause. Each key's latency runs from the moment it was due to the pane's repaint after it:
// whatever the event loop was busy with when it came (a slice of a recovery copy) counts too.
void typeBurst(TForm1 &form, int pauseMs, int keys, int intervalMs,
               std::vector<double> &latencies) {
    auto *pane = form.ui.Memo1;
    pane->setFocus();
    pane->moveCursor(QTextCursor::End);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= keys; ++i) {
        const qint64 due = (qint64(pauseMs) + qint64(i - 1) * intervalMs) * 1000000;
        // Idle until the key is due, as the program idles between keys.
        QEventLoop idle;
        QTimer::singleShot(std::max<qint64>(0, (due - clock.nsecsElapsed()) / 1000000),
                           Qt::PreciseTimer, &idle, &QEventLoop::quit);
        idle.exec();
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents();
        QTest::keyClick(pane, Qt::Key_A);
        pane->viewport()->repaint();
        latencies.push_back(double(clock.nsecsElapsed() - due) / 1e6);
    }
}

// A burst of editing as a transcriber of a register does it, at a fast typist's pace after a
// pause: a record, Enter, a record with a field less, Enter, up into the line just marked, a key
// there, and down again. Each key's latency runs from the moment it was due to the pane's
// repaint after it; a mark's description being brought up to date meanwhile counts too.
void typeRecordsBurst(TForm1 &form, int pauseMs, int intervalMs, std::vector<double> &latencies) {
    static const QList<QPair<Qt::Key, QString>> keys{
        {Qt::Key_1, "1"},  {Qt::Key_AsciiCircum, "^"}, {Qt::Key_X, "x"}, {Qt::Key_AsciiCircum, "^"},
        {Qt::Key_Y, "y"},  {Qt::Key_Return, "\r"},     {Qt::Key_2, "2"}, {Qt::Key_AsciiCircum, "^"},
        {Qt::Key_X, "x"},  {Qt::Key_Return, "\r"},     {Qt::Key_Up, ""}, {Qt::Key_Z, "z"},
        {Qt::Key_Down, ""}};
    auto *pane = form.ui.Memo1;
    pane->setFocus();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < keys.size(); ++i) {
        const qint64 due = (qint64(pauseMs) + qint64(i) * intervalMs) * 1000000;
        QEventLoop idle;
        QTimer::singleShot(std::max<qint64>(0, (due - clock.nsecsElapsed()) / 1000000),
                           Qt::PreciseTimer, &idle, &QEventLoop::quit);
        idle.exec();
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents();
        QTest::sendKeyEvent(QTest::Click, pane, keys[i].first, keys[i].second, Qt::NoModifier);
        pane->viewport()->repaint();
        latencies.push_back(double(clock.nsecsElapsed() - due) / 1e6);
    }
}

// One recovery copy from its start to the file on disk, and the longest time the UI thread
// was held by it in between.
struct CopyTimes {
    double wholeMs;
    double longestUiMs;
    PaneSnapshot::Cost slices;
};
CopyTimes oneRecoveryCopy(TForm1 &form, const QString &copyPath) {
    QFile::remove(copyPath);
    form.Recovery->keeper().delay()->setInterval(0);
    QTest::keyClick(form.ui.Memo1, Qt::Key_B);
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    while (!QFile::exists(copyPath) && clock.elapsed() < 60000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    form.Recovery->keeper().waitUntilIdle();
    return {double(clock.nsecsElapsed()) / 1e6, longest,
            form.Recovery->keeper().snapshot().lastCost()};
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
    const double readProduct = bestOf(3, [&] { g_sink = readTextFile(source).text.size(); });
    const double openProduct = bestOf(3, [&] {
        form.ui.Memo1->setPlainText(readTextFile(source).text);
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

    // Recovery copies: one window keeps them, the other keeps none; both hold the 20 MB text.
    const QString recoveryFolder = folder.filePath(QStringLiteral("recovery"));
    TForm1 keeping(folder.path(), recoveryFolder);
    keeping.show();
    if (!QTest::qWaitForWindowExposed(&keeping))
        return 1;
    for (TForm1 *pane : {&form, &keeping}) {
        pane->ui.Memo1->setPlainText(readTextFile(source).text);
        pane->ui.Memo1->viewport()->repaint();
    }
    const QString copyPath = keeping.Recovery->keeper().store().copyPath();
    std::vector<CopyTimes> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(oneRecoveryCopy(keeping, copyPath));
    const auto best = *std::min_element(copies.begin(), copies.end(),
                                        [](auto a, auto b) { return a.wholeMs < b.wholeMs; });
    report("one recovery copy, key to file on disk", best.wholeMs, "save the pane (UI thread)",
           saveProduct);
    std::printf("  on the UI thread: %.1f ms in %d slices of at most %.2f ms (longest event loop "
                "turn meanwhile %.2f ms);\n  encoded and written on the writer's thread\n",
                double(best.slices.totalNs) / 1e6, best.slices.slices,
                double(best.slices.longestSliceNs) / 1e6, best.longestUiMs);

    // Bursts of typing, each after a pause just longer than the recovery's delay: a copy starts
    // 100 ms before each burst, so its slices and its writing meet the first keys. The windows
    // take turns in blocks of bursts, each block starting with the machine quiet.
    keeping.Recovery->keeper().delay()->setInterval(RecoveryKeeper::kDelayMs);
    constexpr int kBlocks = 2, kBursts = 5, kKeys = 12, kIntervalMs = 80;
    constexpr int kPauseMs = RecoveryKeeper::kDelayMs + 100;
    std::vector<double> off, on;
    for (int block = 0; block < kBlocks; ++block) {
        for (TForm1 *pane : {&form, &keeping}) {
            for (int burst = 0; burst < kBursts; ++burst)
                typeBurst(*pane, kPauseMs, kKeys, kIntervalMs, pane == &form ? off : on);
            QTest::qWait(RecoveryKeeper::kDelayMs + 500);
            keeping.Recovery->keeper().waitUntilIdle();
        }
    }
    std::printf("\ntyping %d bursts of %d keys at %d ms intervals into each 20 MB pane, each burst "
                "after a pause of %d ms:\n",
                kBlocks * kBursts, kKeys, kIntervalMs, kPauseMs);
    report("key latency, median, recovery copies taken", median(on), "recovery off", median(off));
    report("key latency, 99th percentile, copies taken", percentile(on, 0.99), "recovery off",
           percentile(off, 0.99));
    std::printf("  target: median ratio <= 1.1, 99th percentile under 16 ms\n");

    // The same bursts while the pages next to a 140-megapixel page are decoded ahead: the page
    // is turned before each burst, and the burst begins just after the delay before decoding
    // ahead, so that the worker decodes both neighbours while the keys come. The window keeps no
    // recovery copies; without decoding ahead it is the baseline.
    const QString pages = bench::threePageFolder(bench::pagePicture({10000, 14000}, "jpg"));
    form.OpenPicture(pages + QStringLiteral("/page2.jpg"));
    std::vector<double> still, decoding;
    const int settleMs = form.PagesAhead->settleMs();
    for (int block = 0; block < kBlocks; ++block) {
        for (const bool ahead : {false, true}) {
            if (ahead && !form.PagesAhead->prefetcher())
                form.PagesAhead->start();
            else if (!ahead)
                form.PagesAhead->stop();
            for (int burst = 0; burst < kBursts; ++burst) {
                QTest::keyClick(form.ui.Memo1, burst % 2 ? Qt::Key_PageUp : Qt::Key_PageDown,
                                Qt::AltModifier);
                typeBurst(form, settleMs + 100, kKeys, kIntervalMs, ahead ? decoding : still);
            }
            if (PagePrefetcher *prefetcher = form.PagesAhead->prefetcher())
                prefetcher->waitUntilIdle();
        }
    }
    std::printf("\ntyping the same bursts, each after turning to the next or previous %s page, "
                "while its neighbours are decoded ahead (from %d ms after the turn):\n",
                "10000 x 14000", settleMs);
    report("key latency, median, pages decoded ahead", median(decoding), "nothing decoded ahead",
           median(still));
    report("key latency, 99th percentile, decoding", percentile(decoding, 0.99),
           "nothing decoded ahead", percentile(still, 0.99));
    std::printf("  target: median ratio <= 1.1, 99th percentile under 16 ms\n");

    // The live field-count marks: the same editing in a window that keeps them and in one that
    // does not, both holding the 20 MB text (records of four fields), both without recovery.
    TForm1 unmarked(folder.path());
    unmarked.Records->turnOffFieldMarks();
    unmarked.show();
    if (!QTest::qWaitForWindowExposed(&unmarked))
        return 1;
    for (TForm1 *pane : {&form, &unmarked}) {
        pane->ui.Memo1->setPlainText(readTextFile(source).text);
        pane->ui.Memo1->moveCursor(QTextCursor::End);
        pane->ui.Memo1->viewport()->repaint();
    }
    constexpr int kRecordBursts = 8;
    std::vector<double> marksOff, marksOn;
    for (int block = 0; block < kBlocks; ++block) {
        for (TForm1 *pane : {&form, &unmarked}) {
            for (int burst = 0; burst < kRecordBursts; ++burst)
                typeRecordsBurst(*pane, 300, kIntervalMs, pane == &form ? marksOn : marksOff);
            QTest::qWait(FieldMarks::kDescribeDelayMs + 300);
        }
    }
    int marked = 0;
    for (QTextBlock block = form.ui.Memo1->document()->begin(); block.isValid();
         block = block.next())
        marked += form.Records->fieldMarks()->isMarked(block) ? 1 : 0;
    std::printf("\nediting records (%d keys: two records, Enter, up into the marked line, a key, "
                "down) at %d ms intervals\ninto each 20 MB pane, %d bursts after a pause of "
                "300 ms; %d lines marked at the end:\n",
                13, kIntervalMs, kBlocks * kRecordBursts, marked);
    // What the marks cost beyond a key: a change of the separator rechecks every marked line,
    // and the accessible description names them, each a walk over the paragraphs.
    const double describeMs = bestOf(3, [&] {
        form.Records->separatorChanged();
        form.Records->fieldMarks()->describeNow();
    });
    report("separator changed: marks rechecked, described", describeMs,
           "one key at the end of the large text", typingLarge);
    report("key latency, median, field marks kept", median(marksOn), "field marks off",
           median(marksOff));
    report("key latency, 99th percentile, marks kept", percentile(marksOn, 0.99), "field marks off",
           percentile(marksOff, 0.99));
    std::printf("  target: median ratio <= 1.1, 99th percentile under 16 ms\n");
    return 0;
}
