/*
 * Stores one window's unsaved text as files of a numbered slot, and moves discarded copies to
 * dated names in the same folder. The text file alone decides whether a copy exists; the info
 * beside it adds the bound file name and the time. Hence the info is written before the text and
 * removed after it. Slots and ages are read back from the file names, so the code that builds a
 * name and the pattern that matches it must change together.
 */
#include "app/recovery/recoverystore.h"

#include "app/textpane/textcodec.h"
#include "app/textpane/textfile.h"
#include "platform/fileerrors.h"
#include "platform/newnamemove.h"
#include "platform/textfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

constexpr qint64 kMaxInfoBytes = 1024 * 1024;

// errnoText is given an errno value, so the system's own code is first mapped to its generic
// condition; on Windows the two numberings differ.
[[noreturn]] void fail(const std::error_code &error) {
    throw platform::PlatformError(platform::errnoText(error.default_error_condition().value()));
}

void removeFile(const QString &path) {
    // A missing file sets no error, so removing a copy that was never written, or one without an
    // info, succeeds.
    std::error_code error;
    std::filesystem::remove(QFileInfo(path).filesystemFilePath(), error);
    if (error)
        fail(error);
}

// The time in a set-aside copy's name: local, to be read by a person.
const QString kSetAsideTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

// Matches both files of a set-aside copy and captures the time:
// discarded-2024-03-05_14-07-09-w2-3.txt came from slot 2, was the third name tried for that
// second, and yields 2024-03-05_14-07-09.
const QRegularExpression &setAsideName() {
    static const QRegularExpression name(QStringLiteral(
        R"(^discarded-(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)-w\d+(?:-\d+)?\.(?:txt|info)$)"));
    return name;
}

} // namespace

QByteArray formatRecoveryInfo(const QString &boundFileName, const QDateTime &takenAt) {
    return takenAt.toUTC().toString(Qt::ISODateWithMs).toUtf8() + "\r\n" + boundFileName.toUtf8() +
           "\r\n";
}

// Only the first line break separates time from name, and only one is cut from the end, so a file
// name that itself contains line breaks comes back whole. Without a line break the name is empty
// and the time invalid, which read() makes up for.
void parseRecoveryInfo(const QByteArray &bytes, QString *boundFileName, QDateTime *takenAt) {
    const qsizetype end = bytes.indexOf("\r\n");
    *takenAt =
        QDateTime::fromString(QString::fromUtf8(bytes.left(end < 0 ? 0 : end)), Qt::ISODateWithMs);
    QByteArray name = end < 0 ? QByteArray() : bytes.mid(end + 2);
    if (name.endsWith("\r\n"))
        name.chop(2);
    *boundFileName = decodeUtf8(name);
}

// Empty when the system names no data folder; RecoveryKeeper takes an empty folder as recovery
// turned off.
QString recoveryFolderFor(const QString &programFolder) {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataFolder.isEmpty())
        return QString();
    const QFileInfo program(programFolder);
    // The canonical path resolves links, so a program folder reached by two routes gets one
    // recovery folder. It is empty for a path that does not exist, hence the absolute path
    // instead.
    const QString canonical = program.canonicalFilePath().isEmpty() ? program.absoluteFilePath()
                                                                    : program.canonicalFilePath();
    // The folder's own name keeps it findable by hand; the hash of the whole path keeps it apart.
    QString readable;
    // A folder named "my app" gives "my_app-" and 16 hex digits; a file system root has no name of
    // its own and becomes "root".
    for (const QChar c : QFileInfo(canonical).fileName())
        readable += c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    const QByteArray key =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return dataFolder + QStringLiteral("/recovery/") +
           (readable.isEmpty() ? QStringLiteral("root") : readable) + u'-' +
           QString::fromLatin1(key);
}

// Slot 1 has no number in its names: unsaved.txt, then unsaved-2.txt, unsaved-3.txt.
// slotsWithCopies reads the numbers back by the same rule.
QString RecoveryStore::slotFile(const char *extension) const {
    const QString number = m_slot == 1 ? QString() : QStringLiteral("-%1").arg(m_slot);
    return m_folder + QStringLiteral("/unsaved") + number + u'.' + QLatin1String(extension);
}
QString RecoveryStore::copyPath() const {
    return slotFile("txt");
}
QString RecoveryStore::infoPath() const {
    return slotFile("info");
}
QString RecoveryStore::lockPath() const {
    return slotFile("lock");
}

void RecoveryStore::prepareFolder() const {
    // A folder that is already there keeps its permissions; they are set only on one made here.
    if (QFileInfo::exists(m_folder))
        return;
    if (!QDir().mkpath(m_folder))
        throw platform::PlatformError(platform::unableToCreateFileText(m_folder));
    // The user's transcriptions: readable by the user alone.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void RecoveryStore::write(const QByteArray &textFileBytes, const QString &boundFileName,
                          const QDateTime &takenAt) const {
    // Repeated at each write, so a folder deleted while the window is open is made again.
    prepareFolder();
    // The info first: a copy is offered only when its text exists, so a text on disk always has
    // its own file name beside it, whenever the program was killed.
    platform::saveWholeFile(platform::ToSystemPath(infoPath()),
                            formatRecoveryInfo(boundFileName, takenAt),
                            platform::FileErrorTexts::Stream, infoPath());
    platform::saveWholeFile(platform::ToSystemPath(copyPath()), textFileBytes,
                            platform::FileErrorTexts::Stream, copyPath());
}

// Gives nothing when there is no text, even if an info lies there. A text without an info still
// counts as a copy, with an empty file name.
std::optional<RecoveryCopy> RecoveryStore::read() const {
    if (!platform::regularFileExists(platform::ToSystemPath(copyPath())))
        return std::nullopt;
    RecoveryCopy copy;
    copy.text = readTextFile(copyPath()).text;
    if (platform::regularFileExists(platform::ToSystemPath(infoPath()))) {
        parseRecoveryInfo(platform::readRegularFile(platform::ToSystemPath(infoPath()),
                                                    kMaxInfoBytes, platform::FileErrorTexts::Stream,
                                                    infoPath(),
                                                    platform::unableToOpenFileText(infoPath())),
                          &copy.boundFileName, &copy.takenAt);
    }
    // An info that is absent or has no readable time leaves the time invalid; the text file's own
    // time stands in, so the question to the user can show one.
    if (!copy.takenAt.isValid())
        copy.takenAt = QFileInfo(copyPath()).lastModified();
    return copy;
}

void RecoveryStore::remove() const {
    // The text first: an info left alone is never offered.
    removeFile(copyPath());
    // Reached only once the text is gone: if its removal raises, the info stays and the remaining
    // copy keeps its file name.
    removeFile(infoPath());
}

QList<int> RecoveryStore::slotsWithCopies(const QString &folder) {
    // The wildcard below also lets through names such as unsaved-old.txt, which this pattern
    // rejects. At most six digits keep toInt from overflowing.
    static const QRegularExpression copyName(
        QStringLiteral("^unsaved(?:-([1-9][0-9]{0,5}))?\\.txt$"));
    QList<int> found;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("unsaved*.txt")}, QDir::Files)) {
        const QRegularExpressionMatch match = copyName.match(name);
        if (match.hasMatch())
            found.append(match.captured(1).isEmpty() ? 1 : match.captured(1).toInt());
    }
    return found;
}

// Returns the new path of the text, or an empty string when the slot holds no copy. Two copies set
// aside from slot 2 within one second end in -w2.txt and -w2-2.txt; after 999 names are found
// taken it raises.
QString RecoveryStore::setAside(const QDateTime &now) const {
    const QString stem = m_folder + QStringLiteral("/discarded-") +
                         now.toLocalTime().toString(kSetAsideTimeFormat) +
                         QStringLiteral("-w%1").arg(m_slot);
    for (int number = 1; number < 1000; ++number) {
        const QString name = number == 1 ? stem : stem + QStringLiteral("-%1").arg(number);
        if (QFileInfo::exists(name + QStringLiteral(".info")))
            continue; // another copy's info: it must not come to describe this one
        switch (platform::moveToNewName(copyPath(), name + QStringLiteral(".txt"))) {
        case platform::NewNameMove::SourceMissing:
            return QString();
        case platform::NewNameMove::TargetExists:
            // Goes on with the for loop, not just out of the switch: the next number is tried.
            continue;
        case platform::NewNameMove::Moved:
            // The text is safe; an info that cannot follow only loses the file name.
            try {
                platform::moveToNewName(infoPath(), name + QStringLiteral(".info"));
            } catch (const platform::PlatformError &) {
            }
            return name + QStringLiteral(".txt");
        }
    }
    throw platform::PlatformError(platform::unableToCreateFileText(stem + QStringLiteral(".txt")));
}

// Lists the texts only; infoPathOf leads from each to its info. The time in the name runs from
// year to second, so sorting by name puts older copies first.
QStringList RecoveryStore::setAsideCopies(const QString &folder) {
    QStringList copies;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("discarded-*.txt")}, QDir::Files, QDir::Name)) {
        if (setAsideName().match(name).hasMatch())
            copies.append(folder + u'/' + name);
    }
    return copies;
}

// Expects a path ending in .txt, as setAsideCopies returns: the last three characters go and the
// dot stays.
QString RecoveryStore::infoPathOf(const QString &setAsideCopy) {
    QString info = setAsideCopy;
    info.chop(3);
    return info + QStringLiteral("info");
}

void RecoveryStore::pruneSetAsideCopies(const QString &folder, const QDateTime &now) {
    // Age is judged by the time in the name, since a move keeps the file's own time, which tells
    // when the text was written and not when it was discarded.
    const QDateTime oldestKept = now.addDays(-kSetAsideDays);
    // The texts first: an info left alone is pruned the next time.
    QStringList infos;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("discarded-*")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = setAsideName().match(name);
        if (!match.hasMatch())
            continue;
        const QDateTime setAsideAt = QDateTime::fromString(match.captured(1), kSetAsideTimeFormat);
        // Digits that fit the pattern but form no date, such as month 13, leave the file in place,
        // and so does a time exactly at the limit.
        if (!setAsideAt.isValid() || setAsideAt >= oldestKept)
            continue;
        if (name.endsWith(QStringLiteral(".info")))
            infos.append(name);
        else
            removeFile(folder + u'/' + name);
    }
    // A removal that raises ends the pruning there; what remains still matches at the next start.
    for (const QString &name : infos)
        removeFile(folder + u'/' + name);
}
