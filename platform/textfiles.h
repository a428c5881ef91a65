#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The form of a path that the byte-oriented file calls take: on this platform the UTF-8 bytes.
QByteArray ToSystemPath(const QString &path);

// Which family of the platform's error texts a file operation reports with.
enum class FileErrorTexts {
    Stream,    // "Unable to create file "%s"", "Unable to open file "%s"", "Stream write error"
    Sequential // the I/O code texts: "Access denied", "Disk Full", …
};

// Writes the whole content beside the target and puts it in the target's place only when every
// byte reached the disk, so a failure leaves the previous file as it was. In a folder where no
// new file can be made, the target is written in place: room is claimed first and the previous
// content is held, so a failure puts the previous bytes and length back (or says it could not).
// Only a regular file is written: a folder, device, FIFO or socket under the name is refused.
// Where the file system allows, the new content has no name until it is complete, so a save
// killed half-way leaves nothing behind.
void saveWholeFile(const QByteArray &systemPath, const QByteArray &content, FileErrorTexts texts,
                   const QString &shownPath);

// True for an existing regular file (or a link to one): FIFOs, folders and devices count as
// missing, so that nothing at start can block or read without end.
bool regularFileExists(const QByteArray &systemPath);

// Reads a whole regular file. Never blocks on a FIFO and never reads a device; a file larger
// than maxBytes is refused with tooLargeMessage rather than exhausting memory.
QByteArray readRegularFile(const QByteArray &systemPath, qint64 maxBytes, FileErrorTexts texts,
                           const QString &shownPath, const QString &tooLargeMessage);

// Removes the hidden temporaries that killed saves left in a folder (given in system form).
// One that a running save still holds is kept; so is anything else in the folder.
void removeStaleSaveTemporaries(const QByteArray &systemFolder);

} // namespace platform
