#include "platform/fileerrors.h"

#include <windows.h>

namespace platform {

int ioCodeFromWindowsError(unsigned long err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
        return iocode::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return iocode::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return iocode::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: // held open by another program
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return iocode::AccessDenied;
    case ERROR_INVALID_HANDLE:
        return iocode::InvalidHandle;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return iocode::DiskFull;
    case ERROR_NOT_SAME_DEVICE:
        return iocode::NotSameDevice;
    case ERROR_WRITE_FAULT:
        return iocode::WriteFault;
    case ERROR_READ_FAULT:
        return iocode::ReadFault;
    case iocode::DiskFull: // ERROR_EXCL_SEM_ALREADY_OWNED: not a full disk
        return iocode::Unmapped;
    default:
        // The system's own number (123 for a name it rejects), shown as the platform does.
        return int(err);
    }
}

QString windowsErrorText(unsigned long err) {
    const int code = ioCodeFromWindowsError(err);
    return code == iocode::Unmapped ? unmappedSystemErrorText(int(err), std::system_category())
                                    : ioErrorText(code);
}

} // namespace platform
