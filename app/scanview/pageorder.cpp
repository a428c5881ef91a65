#include "app/scanview/pageorder.h"

#include "app/pages/pagesource.h"

#include <QCollator>
#include <QDir>

namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits that starts at `from`.
QStringView digitsAt(const QString &name, qsizetype from) {
    qsizetype end = from;
    while (end < name.size() && isAsciiDigit(name[end]))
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

// Character by character without regard to case, a run of digits against a run of digits by
// value: "page.png" before "page1.png" before "Page2.png" before "page10.png".
int compareNaturally(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const QStringView numberA = digitsAt(a, i), numberB = digitsAt(b, j);
            if (const int order = compareNumbers(numberA, numberB); order != 0)
                return order;
            i += numberA.size();
            j += numberB.size();
            continue;
        }
        const char16_t foldedA = a[i].toCaseFolded().unicode();
        const char16_t foldedB = b[j].toCaseFolded().unicode();
        if (foldedA != foldedB)
            return foldedA < foldedB ? -1 : 1;
        ++i;
        ++j;
    }
    return int(i < a.size()) - int(j < b.size());
}

} // namespace

bool naturalLess(const QString &a, const QString &b) {
    if (const int order = compareNaturally(a, b); order != 0)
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
        if (isPageFile(name))
            pages << name;
    }
    return pages;
}
