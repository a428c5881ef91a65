#include "platform/fileerrors.h"

#include <cerrno>

namespace platform {

QString ioErrorText(int ioCode) {
    switch (ioCode) {
    case iocode::FileNotFound:
        return QStringLiteral("File not found");
    case iocode::PathNotFound:
        return QStringLiteral("Invalid filename");
    case iocode::TooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case iocode::AccessDenied:
        return QStringLiteral("Access denied");
    case iocode::InvalidHandle:
        return QStringLiteral("Invalid file handle");
    case iocode::DiskFull:
        return QStringLiteral("Disk Full");
    default:
        return QStringLiteral("Unknown Run-Time error : %1").arg(ioCode, 3, 10, QLatin1Char('0'));
    }
}

int ioCodeFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return iocode::FileNotFound;
    case ENOTDIR:
        return iocode::PathNotFound;
    case EMFILE:
    case ENFILE:
        return iocode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return iocode::AccessDenied;
    case EBADF:
        return iocode::InvalidHandle;
    case ENOSPC:
#ifdef EDQUOT // not in every C library's list (MinGW's lacks it)
    case EDQUOT:
#endif
    case EFBIG:
        return iocode::DiskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return iocode::InvalidName;
    default:
        // No text of its own: shown with the number, as the platform does.
        return err;
    }
}

QString unableToCreateFileText(const QString &path) {
    return QStringLiteral("Unable to create file \"%1\"").arg(path);
}

QString unableToOpenFileText(const QString &path) {
    return QStringLiteral("Unable to open file \"%1\"").arg(path);
}

} // namespace platform
