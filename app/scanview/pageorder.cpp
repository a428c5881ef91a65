#include "app/scanview/pageorder.h"

#include "platform/pictureloader.h"

#include <QCollator>
#include <QDir>

namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits or of other characters that starts at `from`.
QStringView runAt(const QString &name, qsizetype from) {
    const bool digits = isAsciiDigit(name[from]);
    qsizetype end = from + 1;
    while (end < name.size() && isAsciiDigit(name[end]) == digits)
        ++end;
    return QStringView(name).mid(from, end - from);
}

// Digit runs of any length compare by value: leading zeros dropped, then length, then digits.
int compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareRuns(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView runA = runAt(a, i), runB = runAt(b, j);
        const bool numbers = isAsciiDigit(runA.front()) && isAsciiDigit(runB.front());
        const int order =
            numbers ? compareNumbers(runA, runB) : runA.compare(runB, Qt::CaseInsensitive);
        if (order != 0)
            return order;
        i += runA.size();
        j += runB.size();
    }
    return int(i < a.size()) - int(j < b.size());
}

} // namespace

bool naturalLess(const QString &a, const QString &b) {
    if (const int order = compareRuns(a, b); order != 0)
        return order < 0;
    static const QCollator collator = [] {
        QCollator numeric;
        numeric.setNumericMode(true);
        return numeric;
    }();
    if (const int order = collator.compare(a, b); order != 0)
        return order < 0;
    return a < b;
}

QString neighbourPage(const QStringList &fileNames, const QString &currentName, int step) {
    QString best;
    for (const QString &name : fileNames) {
        const bool beyond =
            step > 0 ? naturalLess(currentName, name) : naturalLess(name, currentName);
        if (!beyond)
            continue;
        const bool closer =
            best.isEmpty() || (step > 0 ? naturalLess(name, best) : naturalLess(best, name));
        if (closer)
            best = name;
    }
    return best;
}

QStringList pageFileNames(const QString &folder) {
    // Files only (a folder named like a picture is no page); FIFOs and devices are left out.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QStringList pages;
    for (const QString &name : files) {
        if (platform::hasPictureExtension(name))
            pages << name;
    }
    return pages;
}
