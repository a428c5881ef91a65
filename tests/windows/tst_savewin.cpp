// The Windows save under the failures a disk at hand cannot show on demand: a replace that took
// the old file away and then could not put the new one in (a virus scanner holding the new
// file), an ordinary replace failure, and a file written in place whose close reports an error.
// Whatever happens, the text is somewhere on the disk and the error box says where.
//
// A plain program (the Windows Qt is built without Qt Test), run under Wine by
// tools/dev.sh windows-test: it prints one line per case and exits non-zero when one fails.
#include "platform/fileerrors.h"
#include "platform/textfiles.h"
#include "savefaults_win.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using platform::FileErrorTexts;
using OldFile = SaveFaults::OldFile;

class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message) : std::runtime_error(message.toUtf8().toStdString()) {}
};

QString shown(const QByteArray &bytes) {
    return bytes.size() > 80 ? QStringLiteral("%1 bytes").arg(bytes.size())
                             : QString::fromUtf8(bytes);
}
QString shown(const QString &text) {
    return text;
}
QString shown(const QStringList &list) {
    return list.join(QStringLiteral(", "));
}
template <typename Number> QString shown(Number value) {
    return QString::number(value);
}

template <typename T> void compare(const T &actual, const T &expected, const char *what, int line) {
    if (actual != expected)
        throw Failure(QStringLiteral("line %1: %2 is \"%3\", expected \"%4\"")
                          .arg(line)
                          .arg(QLatin1String(what), shown(actual), shown(expected)));
}
#define COMPARE(actual, expected) compare(actual, expected, #actual, __LINE__)
#define VERIFY(condition)                                                                          \
    do {                                                                                           \
        if (!(condition))                                                                          \
            throw Failure(                                                                         \
                QStringLiteral("line %1: %2").arg(__LINE__).arg(QLatin1String(#condition)));       \
    } while (false)

// An expected error text with the target's name put in for %1.
QString withTarget(const char *pattern, const QString &target) {
    return QString::fromUtf8(pattern).replace(QStringLiteral("%1"), target);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Failure("cannot write " + path);
}

// Distinct lines with Cyrillic letters, so that any mixture of old and new shows.
QByteArray lines(const char *prefix, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(prefix) + " строка " + QByteArray::number(i) + "\r\n";
    return out;
}
const QByteArray kPrevious = lines("прежняя", 300);
const QByteArray kLonger = lines("новая", 700);
const QByteArray kShorter = lines("новая", 40);

// A folder of its own with the target in it, and the save as the program calls it.
class Folder {
public:
    Folder() {
        if (!m_dir.isValid())
            throw Failure("no temporary folder");
    }
    QString target() const { return native(m_dir.filePath(QStringLiteral("заметки.txt"))); }
    QString path(const QString &name) const { return native(m_dir.filePath(name)); }
    // The save's temporary files left in the folder, as the system names them.
    QStringList temporaries() const {
        QStringList found;
        for (const QString &name :
             QDir(m_dir.path())
                 .entryList({QStringLiteral(".quillora-save-*")}, QDir::Files | QDir::Hidden))
            found << path(name);
        return found;
    }
    // The error box's text, or nothing when the save worked.
    QString save(const QByteArray &content, FileErrorTexts texts) const {
        try {
            platform::saveWholeFile(platform::ToSystemPath(target()), content, texts, target());
        } catch (const platform::PlatformError &error) {
            return error.message();
        }
        return {};
    }

private:
    static QString native(const QString &path) { return QDir::toNativeSeparators(path); }
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/сохранение-XXXXXX")};
};

const char *textsName(FileErrorTexts texts) {
    return texts == FileErrorTexts::Stream ? "text" : "resume";
}

// What the save did under the injected faults.
struct Outcome {
    QString error; // the error box's text, empty when the save worked
    int moves = 0;
    DWORD paused = 0; // milliseconds of waiting for the new file to be let go
};

Outcome saveUnder(const SaveFaults &faults, const Folder &folder, const QByteArray &content,
                  FileErrorTexts texts) {
    InjectedSaveFaults injected(faults);
    Outcome outcome;
    outcome.error = folder.save(content, texts);
    outcome.moves = injected.moves();
    outcome.paused = injected.pausedMilliseconds();
    return outcome;
}

// The replace took the old file away and failed; the new file is held for a while or for good.
struct TakenAwayRow {
    const char *name;
    DWORD replaceError;
    OldFile oldFile;
    int moveFailures; // -1: the scanner never lets go
    FileErrorTexts texts;
};

const TakenAwayRow kTakenAway[] = {
    {"old file deleted, new one held once", ERROR_UNABLE_TO_MOVE_REPLACEMENT, OldFile::Deleted, 1,
     FileErrorTexts::Stream},
    {"old file deleted, new one held for five tries", ERROR_UNABLE_TO_MOVE_REPLACEMENT,
     OldFile::Deleted, 5, FileErrorTexts::Stream},
    {"old file renamed aside, new one held for three tries", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
     OldFile::RenamedAside, 3, FileErrorTexts::Sequential},
    {"old file deleted, new one held for good", ERROR_UNABLE_TO_MOVE_REPLACEMENT, OldFile::Deleted,
     -1, FileErrorTexts::Stream},
    {"old file deleted, new one held for good", ERROR_UNABLE_TO_MOVE_REPLACEMENT, OldFile::Deleted,
     -1, FileErrorTexts::Sequential},
    {"old file renamed aside, new one held for good", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
     OldFile::RenamedAside, -1, FileErrorTexts::Stream},
    // An ordinary error, but the old file is gone all the same: the text is kept too.
    {"old file gone after an ordinary error, new one held for good", ERROR_GEN_FAILURE,
     OldFile::Deleted, -1, FileErrorTexts::Stream},
};

void targetTakenAway(const TakenAwayRow &row) {
    Folder folder;
    writeFile(folder.target(), kPrevious);
    SaveFaults faults;
    faults.replaceError = row.replaceError;
    faults.oldFile = row.oldFile;
    faults.moveFailures = row.moveFailures;
    const Outcome outcome = saveUnder(faults, folder, kLonger, row.texts);
    if (row.oldFile == OldFile::RenamedAside)
        COMPARE(readFile(QString::fromStdWString(renamedAsideName(folder.target().toStdWString()))),
                kPrevious);
    if (row.moveFailures >= 0) {
        // The scanner let go in time: the text is in place, after as many tries as it took.
        COMPARE(outcome.error, QString());
        COMPARE(readFile(folder.target()), kLonger);
        COMPARE(folder.temporaries(), QStringList());
        COMPARE(outcome.moves, row.moveFailures + 1);
        return;
    }
    // Never let go: the text stays in the temporary file, which the box names; the move was
    // tried again, briefly.
    const QStringList kept = folder.temporaries();
    COMPARE(int(kept.size()), 1);
    COMPARE(readFile(kept.first()), kLonger);
    COMPARE(outcome.error, platform::contentKeptElsewhereText(folder.target(), kept.first()));
    VERIFY(!QFile::exists(folder.target()));
    VERIFY(outcome.moves > 2);
    VERIFY(outcome.paused > 0 && outcome.paused <= 2000);
}

// The old file is surely in place: the temporary file goes, and nothing waits.
struct IntactRow {
    const char *name;
    bool targetExists;
    DWORD replaceError;
    int moveFailures;
    DWORD moveError;
    FileErrorTexts texts;
    const char *error; // %1: the target; empty when the save works
};

const IntactRow kIntact[] = {
    {"no fault", true, 0, 0, 0, FileErrorTexts::Stream, ""},
    {"no fault, new file", false, 0, 0, 0, FileErrorTexts::Sequential, ""},
    // A network share without ReplaceFileW: the move does it.
    {"replace unsupported, move works", true, ERROR_NOT_SUPPORTED, 0, 0, FileErrorTexts::Stream,
     ""},
    {"old file could not be removed, move fails", true, ERROR_UNABLE_TO_REMOVE_REPLACED, -1,
     ERROR_ACCESS_DENIED, FileErrorTexts::Stream, "Unable to create file \"%1\""},
    {"old file could not be removed, move fails", true, ERROR_UNABLE_TO_REMOVE_REPLACED, -1,
     ERROR_ACCESS_DENIED, FileErrorTexts::Sequential, "Access denied"},
    {"old file held open elsewhere, move fails", true, ERROR_SHARING_VIOLATION, -1,
     ERROR_SHARING_VIOLATION, FileErrorTexts::Sequential, "Access denied"},
    {"new file, move fails", false, 0, -1, ERROR_DISK_FULL, FileErrorTexts::Sequential,
     "Disk Full"},
};

void targetIntact(const IntactRow &row) {
    Folder folder;
    if (row.targetExists)
        writeFile(folder.target(), kPrevious);
    SaveFaults faults;
    faults.replaceError = row.replaceError;
    faults.moveFailures = row.moveFailures;
    faults.moveError = row.moveError;
    const Outcome outcome = saveUnder(faults, folder, kLonger, row.texts);
    COMPARE(outcome.error, withTarget(row.error, folder.target()));
    COMPARE(folder.temporaries(), QStringList());
    COMPARE(outcome.paused, DWORD(0));
    if (*row.error == '\0')
        COMPARE(readFile(folder.target()), kLonger);
    else if (row.targetExists)
        COMPARE(readFile(folder.target()), kPrevious);
    else
        VERIFY(!QFile::exists(folder.target()));
}

// A folder that takes no new file: the target is written in place, and a failure at any step,
// the close included, puts the previous bytes and length back or says that it could not.
struct InPlaceRow {
    const char *name;
    const QByteArray *content;
    SaveFaults faults;
    FileErrorTexts texts;
    QByteArray error; // %1: the target; empty when the save works
};

SaveFaults inPlaceFaults(const std::function<void(SaveFaults &)> &change) {
    SaveFaults faults;
    faults.refuseNewFiles = true;
    change(faults);
    return faults;
}

const QByteArray kContentLost = platform::previousContentLostText(QStringLiteral("%1")).toUtf8();

std::vector<InPlaceRow> inPlaceRows() {
    const SaveFaults none = inPlaceFaults([](SaveFaults &) {});
    const SaveFaults closeFails =
        inPlaceFaults([](SaveFaults &f) { f.closeError = ERROR_WRITE_FAULT; });
    const SaveFaults flushFails =
        inPlaceFaults([](SaveFaults &f) { f.flushError = ERROR_WRITE_FAULT; });
    const SaveFaults diskFull = inPlaceFaults([](SaveFaults &f) { f.writeFailsAfter = 5000; });
    // A disk that fails every flush: the program cannot know what the file holds.
    const SaveFaults everyFlushFails = inPlaceFaults([](SaveFaults &f) {
        f.flushError = ERROR_WRITE_FAULT;
        f.flushAlwaysFails = true;
    });
    // The new content is flushed, the close fails, and the disk fails from then on: the previous
    // content cannot be put back through the second handle either.
    const SaveFaults closeFailsThenEveryFlush = inPlaceFaults([](SaveFaults &f) {
        f.closeError = ERROR_WRITE_FAULT;
        f.flushError = ERROR_WRITE_FAULT;
        f.flushFailsFrom = 1;
        f.flushAlwaysFails = true;
    });
    const QByteArray streamWriteError = platform::kStreamWriteError.toUtf8();
    return {
        {"no fault, longer", &kLonger, none, FileErrorTexts::Stream, {}},
        {"no fault, shorter", &kShorter, none, FileErrorTexts::Stream, {}},
        {"close fails, longer", &kLonger, closeFails, FileErrorTexts::Stream, streamWriteError},
        {"close fails, shorter", &kShorter, closeFails, FileErrorTexts::Stream, streamWriteError},
        {"close fails, shorter", &kShorter, closeFails, FileErrorTexts::Sequential,
         "Disk write error"},
        {"flush fails once", &kLonger, flushFails, FileErrorTexts::Sequential, "Disk write error"},
        {"disk full halfway", &kLonger, diskFull, FileErrorTexts::Sequential, "Disk Full"},
        {"disk full halfway", &kLonger, diskFull, FileErrorTexts::Stream, streamWriteError},
        {"every flush fails", &kLonger, everyFlushFails, FileErrorTexts::Stream, kContentLost},
        {"close fails, then every flush", &kShorter, closeFailsThenEveryFlush,
         FileErrorTexts::Stream, kContentLost},
    };
}

void inPlace(const InPlaceRow &row) {
    Folder folder;
    writeFile(folder.target(), kPrevious);
    const Outcome outcome = saveUnder(row.faults, folder, *row.content, row.texts);
    COMPARE(outcome.error, withTarget(row.error.constData(), folder.target()));
    COMPARE(folder.temporaries(), QStringList());
    if (row.error.isEmpty())
        COMPARE(readFile(folder.target()), *row.content);
    else if (row.error != kContentLost)
        COMPARE(readFile(folder.target()), kPrevious);
}

struct Case {
    QString name;
    std::function<void()> run;
};

QString caseName(const char *table, FileErrorTexts texts, const char *row) {
    return QStringLiteral("%1, %2: %3")
        .arg(QLatin1String(table), QLatin1String(textsName(texts)), QString::fromUtf8(row));
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const TakenAwayRow &row : kTakenAway)
        cases.push_back(
            {caseName("target taken away", row.texts, row.name), [row] { targetTakenAway(row); }});
    for (const IntactRow &row : kIntact)
        cases.push_back(
            {caseName("target intact", row.texts, row.name), [row] { targetIntact(row); }});
    for (const InPlaceRow &row : inPlaceRows())
        cases.push_back({caseName("in place", row.texts, row.name), [row] { inPlace(row); }});
    return cases;
}

} // namespace

int main() {
    int failed = 0;
    const std::vector<Case> cases = allCases();
    for (const Case &test : cases) {
        try {
            test.run();
            std::printf("PASS: %s\n", test.name.toUtf8().constData());
        } catch (const std::exception &error) {
            ++failed;
            std::printf("FAIL: %s\n      %s\n", test.name.toUtf8().constData(), error.what());
        }
    }
    std::printf("%d of %zu cases failed\n", failed, cases.size());
    return failed == 0 ? 0 : 1;
}
