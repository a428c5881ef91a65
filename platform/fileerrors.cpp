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
    case iocode::NotSameDevice:
        return QStringLiteral("Cannot rename across drives");
    case iocode::WriteFault:
        return QStringLiteral("Disk write error");
    case iocode::ReadFault:
        return QStringLiteral("Disk read error");
    case iocode::DiskFull:
        return QStringLiteral("Disk Full");
    default:
        return QStringLiteral("Unknown Run-Time error : %1").arg(ioCode, 3, 10, QLatin1Char('0'));
    }
}

int ioCodeFromErrno(int err, IoDirection direction) {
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
    case EEXIST:    // a folder in the way of a rename
    case ENOTEMPTY: // the same
    case ENXIO:     // a device or FIFO that cannot be written
    case ENODEV:
    case ESPIPE:
        return iocode::AccessDenied;
    case EXDEV:
        return iocode::NotSameDevice;
    case EIO:
    case EINTR: // a close interrupted before the data were out
        return direction == IoDirection::Reading ? iocode::ReadFault : iocode::WriteFault;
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
    case ELOOP:
        return iocode::PathNotFound;
    default:
        // errno numbers are not the platform's codes: passed through, 101 (ENETUNREACH) would
        // read "Disk Full".
        return iocode::Unmapped;
    }
}

QString errnoText(int err, IoDirection direction) {
    const int code = ioCodeFromErrno(err, direction);
    return code == iocode::Unmapped ? unmappedSystemErrorText(err, std::generic_category())
                                    : ioErrorText(code);
}

QString unmappedSystemErrorText(int err, const std::error_category &category) {
    // The category's message is thread-safe (strerror is not): the recovery writer reports too.
    return QStringLiteral("System error %1: %2")
        .arg(err)
        .arg(QString::fromLocal8Bit(category.message(err)).trimmed());
}

QString unableToCreateFileText(const QString &path) {
    return QStringLiteral("Unable to create file \"%1\"").arg(path);
}

QString previousContentLostText(const QString &path) {
    return QStringLiteral("Файл \"%1\" сохранить не удалось, и прежнее содержимое вернуть в "
                          "него не удалось: файл может быть повреждён")
        .arg(path);
}

QString contentKeptElsewhereText(const QString &path, const QString &keptPath) {
    // Both in one pass, so that a "%2" inside the first name stays as it is.
    return QStringLiteral("Файл \"%1\" сохранить не удалось: прежнего файла под этим именем "
                          "уже нет, а новый система на его место не поставила. Текст сохранён "
                          "в файле \"%2\"")
        .arg(path, keptPath);
}

QString unableToOpenFileText(const QString &path) {
    return QStringLiteral("Unable to open file \"%1\"").arg(path);
}

QString streamErrorText(FileStage stage, const QString &path) {
    switch (stage) {
    case FileStage::Create:
        return unableToCreateFileText(path);
    case FileStage::Open:
        return unableToOpenFileText(path);
    case FileStage::Write:
        return kStreamWriteError;
    case FileStage::Read:
        break;
    }
    return kStreamReadError;
}

} // namespace platform
