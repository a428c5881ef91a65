#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The recovery copy of unsaved pane text, as it lies in its folder:
//   unsaved.txt     the pane's text exactly as a save would write it (UTF-8, CR LF)
//   unsaved.info    when the copy was taken, then the text file name the pane was bound to
//   discarded.txt   the copy last discarded at start, and its discarded.info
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
    explicit RecoveryStore(const QString &folder) : m_folder(folder) {}
    QString folder() const { return m_folder; }
    QString copyPath() const;
    QString infoPath() const;
    QString discardedCopyPath() const;
    QString discardedInfoPath() const;

    // Writes the copy with the same atomic save as a text file: a failure leaves the previous
    // copy whole. The text first, then its info, so the info never claims a newer copy.
    // textFileBytes: the pane's text as encodeTextFile gives it.
    void write(const QByteArray &textFileBytes, const QString &boundFileName,
               const QDateTime &takenAt) const;
    // The copy, or nothing when there is none.
    std::optional<RecoveryCopy> read() const;
    void remove() const;
    // Moves the copy aside as the discarded copy, replacing the one discarded before.
    void discard() const;

private:
    QString m_folder;
};
