#pragma once

#include <QString>
#include <stdexcept>
#include <system_error>

namespace platform {

// A failure that leaves a handler; its message is what the error box shows.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message)
        : std::runtime_error(message.toUtf8().toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The I/O codes of the sequential text-file routines (resume and table files).
namespace iocode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NotSameDevice = 17; // a rename that would cross file systems
inline constexpr int WriteFault = 29;    // the device failed to write (EIO)
inline constexpr int ReadFault = 30;     // the device failed to read (EIO)
inline constexpr int DiskFull = 101;
inline constexpr int InvalidName = 123;
inline constexpr int Unmapped = -1; // a system error the platform has no code for
} // namespace iocode

// "Access denied", "Disk Full", …, or "Unknown Run-Time error : 123".
QString ioErrorText(int ioCode);
// Whether a failing operation was reading or writing: EIO is a read fault or a write fault.
enum class IoDirection { Reading, Writing };
// The one place where system errors become the platform's I/O codes; iocode::Unmapped for an
// error the platform has no code for.
int ioCodeFromErrno(int err, IoDirection direction = IoDirection::Writing);
// The text for a system error: its I/O code's text, or, for an unmapped one, a generic text with
// the system's own message, never the text of another fault.
QString errnoText(int err, IoDirection direction = IoDirection::Writing);
#ifdef _WIN32
// The same for the codes of GetLastError(), which the platform's I/O codes were taken from.
int ioCodeFromWindowsError(unsigned long err);
QString windowsErrorText(unsigned long err);
#endif
// "System error 101: Network is unreachable", for an error without a code of the platform's.
QString unmappedSystemErrorText(int err, const std::error_category &category);

// Stream errors, with the path as it was passed.
QString unableToCreateFileText(const QString &path);
QString unableToOpenFileText(const QString &path);
inline const QString kStreamWriteError = QStringLiteral("Stream write error");
inline const QString kStreamReadError = QStringLiteral("Stream read error");

// What a file operation was doing when it failed.
enum class FileStage { Create, Open, Write, Read };
// The stream family's text for a failure at that stage, with the path as it was passed.
QString streamErrorText(FileStage stage, const QString &path);
// A save that failed inside the file itself and could not put the previous content back.
QString previousContentLostText(const QString &path);
// A save whose old file the system took away without putting the new one in its place: the text
// is in keptPath, which the program leaves on the disk.
QString contentKeptElsewhereText(const QString &path, const QString &keptPath);
inline const QString kOutOfMemory = QStringLiteral("Out of memory");

} // namespace platform
