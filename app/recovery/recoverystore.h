#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The recovery copies of unsaved pane text, as they lie in their folder. Each running window has
// a slot of its own (the first one to start, slot 1, the names without a number):
//   unsaved.txt, unsaved-2.txt…     the pane's text exactly as a save would write it (UTF-8, CR LF)
//   unsaved.info, unsaved-2.info…   when the copy was taken, then the file the pane was bound to
//   unsaved.lock, unsaved-2.lock…   locked by the running window whose slot it is
//   discarded-<local time>-w<slot>[-n].txt and .info   each copy set aside, in a file of its own
//                                   (-n when that second already has one), kept 30 days
// A discarded.txt of older versions is left as it is.
struct RecoveryCopy {
    QString text;          // the pane's text, decoded as a text file opens
    QString boundFileName; // the text file the pane was bound to, or empty when unknown
    QDateTime takenAt;     // when the copy was written
};

// The info file's bytes: the time (ISO 8601, UTC) and CR LF, then the name and CR LF. The name
// comes last and runs to the end, so that a line break inside a file name survives.
QByteArray formatRecoveryInfo(const QString &boundFileName, const QDateTime &takenAt);
void parseRecoveryInfo(const QByteArray &bytes, QString *boundFileName, QDateTime *takenAt);

// The program's recovery folder for an executable's folder: a folder of its own under the
// user's data folder, so two copies of the program in two folders never share a copy. Empty
// when the system names no data folder.
QString recoveryFolderFor(const QString &programFolder);

// The files of one recovery folder. Every operation throws platform::PlatformError on failure;
// callers decide that nothing of it ever reaches the user.
class RecoveryStore {
public:
    explicit RecoveryStore(const QString &folder, int slot = 1) : m_folder(folder), m_slot(slot) {}
    QString folder() const { return m_folder; }
    int slot() const { return m_slot; }
    QString copyPath() const;
    QString infoPath() const;
    QString lockPath() const;

    // Writes the copy with the same atomic save as a text file: a failure leaves the previous
    // copy whole. The text first, then its info, so the info never claims a newer copy.
    // textFileBytes: the pane's text as encodeTextFile gives it.
    void write(const QByteArray &textFileBytes, const QString &boundFileName,
               const QDateTime &takenAt) const;
    // Makes the folder, readable by the user alone, when it is missing.
    void prepareFolder() const;
    // The copy, or nothing when there is none.
    std::optional<RecoveryCopy> read() const;
    void remove() const;
    // Moves the copy and its info aside under a name of their own, at the time given; nothing
    // set aside before is ever replaced. The set-aside copy's path, or empty when there was no
    // copy.
    QString setAside(const QDateTime &now) const;

    // The slots of a folder that hold a copy, in no particular order.
    static QList<int> slotsWithCopies(const QString &folder);
    // The copies set aside in a folder, by name.
    static QStringList setAsideCopies(const QString &folder);
    static QString infoPathOf(const QString &setAsideCopy);
    // Removes the copies set aside more than kSetAsideDays before now, with their info.
    static void pruneSetAsideCopies(const QString &folder, const QDateTime &now);
    static constexpr int kSetAsideDays = 30;

private:
    QString slotFile(const char *extension) const;

    QString m_folder;
    int m_slot;
};
