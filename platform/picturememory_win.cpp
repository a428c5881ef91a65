#include "platform/picturememory.h"

#include <QFile>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

qint64 availableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return -1;
    // A 64-bit program's own address space is never the smaller figure; a 32-bit one's can be.
    return qint64(qMin(status.ullAvailPhys, status.ullAvailVirtual));
}

// Large pages on Windows need a privilege that ordinary users lack: ordinary memory.
QImage largePictureBuffer(QSize size, QImage::Format format, qint64) {
    return QImage(size, format);
}

// Nothing to overlap: the decoder touches the pages itself.
struct FaultInAhead::Worker {};

FaultInAhead::FaultInAhead(const uchar *, qint64) {}

FaultInAhead::~FaultInAhead() = default;

// The system's heap gives large blocks back by itself.
void giveBackFreedMemory() {}

bool openRegularFile(const QByteArray &systemPath, QFile &file, qint64 &size) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        return false;
    const std::wstring path = QString::fromUtf8(systemPath).toStdWString();
    // Shared every way, as on Linux: a scanner may append to, rename or remove the file while it
    // is shown or decoded ahead; its stamp tells the change.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // Devices (NUL, CON) and pipes could block or read without end; folders do not open here.
    LARGE_INTEGER length{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &length)) {
        ::CloseHandle(handle);
        return false;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return false;
    }
    size = length.QuadPart;
    return true;
}

} // namespace platform
