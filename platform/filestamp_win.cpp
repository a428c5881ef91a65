#include "platform/filestamp.h"

#include <windows.h>

namespace platform {

FileStamp fileStamp(const QString &utf8Path) {
    if (utf8Path.isEmpty() || utf8Path.contains(QChar(0)))
        return {};
    // Opened for no access at all: that neither blocks nor shuts out a program writing it.
    const std::wstring path = utf8Path.toStdWString();
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!known)
        return {};
    const auto ticks = [](const FILETIME &time) {
        return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100;
    };
    return {true,
            qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
            ticks(info.ftLastWriteTime),
            ticks(info.ftCreationTime), // a file put in place by a rename keeps its own
            quint64(info.dwVolumeSerialNumber),
            (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace platform
