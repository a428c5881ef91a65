// Table export of a long pane: the whole "сохранить csv" handler and the bare conversion, next
// to sed doing the same byte transformation and a plain copy of a file of the table's size.
// Usage: bench_export [folder]   (the files go to a temporary folder inside it; default /tmp)
#include "app/export/tableconversion.h"
#include "app/unit1.h"
#include "platform/hugepages.h"
#include "platform/textfiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// An odd count leaves one middle run, so the median is a measured time and not a mean of two.
constexpr int kRuns = 5;

// The median of a few runs, in milliseconds.
double medianMs(const std::function<void()> &run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Sorted ascending, five times put the median at index 5 / 2 = 2, the third smallest, so one
    // or two slow runs, such as a first one, cannot become the result.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// 200,000 records of five fields, Cyrillic and Latin, every one with the same field count.
QString makePane() {
    QString pane;
    for (int i = 0; i < 200000; ++i) {
        // Four carets part the five fields. The day is i % 28 + 1, padded to two digits: record 0
        // gives 01 and record 27 gives 28, so it is a valid July date.
        pane += QStringLiteral("%1^Прибор бытовой, партия %2^Household appliance, lot %3^"
                               "%4-07-2013^Утюг Pril\n")
                    .arg(i)
                    .arg(i % 977)
                    .arg(i % 3163)
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    }
    return pane;
}

// The copy baseline: plain reads and writes through a 1 MiB buffer, with no conversion and no
// sync.
void copyFile(const QByteArray &from, const QByteArray &to) {
    const int in = ::open(from.constData(), O_RDONLY);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
        // A short write aborts the run, since a partial copy would make the baseline look faster
        // than it is.
        if (::write(out, buffer.data(), size_t(got)) != got)
            std::abort();
    }
    ::close(in);
    ::close(out);
}

// Answers the save dialog as soon as its own event loop runs.
void answerSaveDialogWith(const QString &path) {
    // Must be called before the dialog opens, because the opening call blocks. The zero timer then
    // fires inside the dialog's nested loop, after this function has returned, hence the path
    // captured by value.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            std::abort();
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        // The accept call is virtual, so going through the base class still runs the file dialog's
        // own version.
        static_cast<QDialog *>(dialog)->accept(); // public there
    });
}

} // namespace

int main(int argc, char *argv[]) {
    platform::preferTransparentHugePages(argv); // as the program itself starts
    // Has to be set before the QApplication is built, which picks its platform then. A value
    // already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setApplicationName(QStringLiteral("Quillora"));
    QApplication app(argc, argv);
    // The X's become a unique suffix, and the folder is removed with its files when main returns.
    QTemporaryDir folder(QString::fromLocal8Bit(argc > 1 ? argv[1] : "/tmp") +
                         QStringLiteral("/bench_export-XXXXXX"));
    if (!folder.isValid())
        return 1;

    TForm1 form(folder.path());
    const QString pane = makePane();
    form.ui.Memo1->setPlainText(pane);
    // The same bytes feed the bare conversion and sed's input file, so both work on identical
    // text.
    const QByteArray text = form.ui.Memo1->wholeText().toUtf8();
    const QString target = folder.filePath(QStringLiteral("table"));
    const QByteArray targetPath = QFile::encodeName(target + QStringLiteral(".csv"));

    const double handler = medianMs([&] {
        answerSaveDialogWith(target);
        form.ui.Button4->click();
    });
    // LineIndex counts from zero, so 200,000 records end at 199999. Any other value, or an idle
    // Timer1, means the handler did not do the expected work and its time is worthless.
    if (form.Workspace.LineIndex != 199999 || !form.Timer1->isActive())
        return 1;
    // Stopped so that its ticks do not run in the event loops of the later measurements.
    form.Timer1->stop();
    const double dialog = medianMs([&] {
        answerSaveDialogWith(target);
        form.ExecuteFileDialog(form.SaveDialog1());
    });

    qsizetype tableSize = 0;
    const double conversion = medianMs([&] { tableSize = toTable(text, "^").size(); });

    {
        // The inner scope closes the file, which flushes it, before sed reads it.
        QFile input(folder.filePath(QStringLiteral("pane.txt")));
        if (!input.open(QIODevice::WriteOnly) || input.write(text) != text.size())
            return 1;
    }
    // A line a^b becomes "a"^"b" followed by a carriage return and the newline. The C locale makes
    // sed work on single bytes.
    const QByteArray sedCommand =
        QStringLiteral("cd '%1' && LC_ALL=C sed 's/\\^/\"^\"/g; s/.*/\"&\"\\r/' pane.txt > sed.csv")
            .arg(folder.path())
            .toLocal8Bit();
    const double sed = medianMs([&] {
        if (std::system(sedCommand.constData()) != 0)
            std::abort();
    });
    QFile sedOutput(folder.filePath(QStringLiteral("sed.csv")));
    QFile handlerOutput(QString::fromLocal8Bit(targetPath));
    // The ratio to sed means something only if both outputs match byte for byte.
    if (!sedOutput.open(QIODevice::ReadOnly) || !handlerOutput.open(QIODevice::ReadOnly) ||
        sedOutput.readAll() != handlerOutput.readAll()) {
        std::fprintf(stderr, "sed and the export disagree\n");
        return 1;
    }

    // The handler's steps one by one, to show where its time goes.
    qsizetype paneBytes = 0;
    const double paneText =
        medianMs([&] { paneBytes = form.ui.Memo1->wholeText().toUtf8().size(); });
    const QByteArray table = toTable(text, "^");
    if (paneBytes != text.size() || table.size() != tableSize)
        return 1;
    const QByteArray savedPath = QFile::encodeName(folder.filePath(QStringLiteral("saved.csv")));
    // Saved under its own name, so the handler's table.csv stays intact for the copy below.
    const double save = medianMs([&] {
        platform::saveWholeFile(savedPath, table, platform::FileErrorTexts::Sequential,
                                QString::fromLocal8Bit(savedPath));
    });
    const QByteArray plainPath = QFile::encodeName(folder.filePath(QStringLiteral("plain.csv")));
    const double plainWrite = medianMs([&] {
        const int fd = ::open(plainPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, table.constData(), size_t(table.size())) != table.size())
            std::abort();
        ::close(fd);
    });

    const QByteArray copyPath = QFile::encodeName(folder.filePath(QStringLiteral("copy.csv")));
    const double copy = medianMs([&] { copyFile(targetPath, copyPath); });

    std::printf("Table export: %d lines, pane text %.1f MB, table %.1f MB; median of %d runs\n",
                int(form.Workspace.LineIndex + 1), double(text.size()) / 1e6,
                double(tableSize) / 1e6, kRuns);
    std::printf("  baseline  copy of a file of the table's size   %8.1f ms\n", copy);
    std::printf("  baseline  sed, the same transformation          %8.1f ms\n", sed);
    std::printf("  conversion alone (toTable)                      %8.1f ms   %.2f x copy "
                "(target <= 1.5)\n",
                conversion, conversion / copy);
    // With 40 ms against sed's 100 ms the ratio is 0.40, within the target. Targets are only
    // printed and do not affect the exit code.
    std::printf("  Button4Click, pane text to closed file          %8.1f ms   %.2f x sed  "
                "(target < 0.5)\n",
                handler, handler / sed);
    std::printf("    its steps: the pane's text as UTF-8 %.1f ms, the save dialog answered at "
                "once %.1f ms,\n"
                "    the conversion as above, the atomic save with fsync %.1f ms (a plain write "
                "without it %.1f ms)\n",
                paneText, dialog, save, plainWrite);
    return 0;
}
