#include "platform/ownerlock.h"

#include <QByteArray>

#include <windows.h>

#include <string>

namespace platform {

namespace {

// One byte far past what the file holds: a Windows lock shuts out reads of its bytes, and the
// owner's id at the start stays readable.
constexpr DWORD kLockedByte = 0x40000000;

HANDLE openLockFile(const std::wstring &path) {
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED)
        return handle;
    // A folder that cannot be written still locks the files already there.
    return ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

OwnerLock::OwnerLock(const QString &path) {
    const HANDLE handle = openLockFile(path.toStdWString());
    if (handle == INVALID_HANDLE_VALUE) {
        // The id-based lock of an older version keeps its file open, shared for reading only.
        if (::GetLastError() == ERROR_SHARING_VIOLATION)
            m_state = State::HeldByAnother;
        return;
    }
    OVERLAPPED at{};
    at.Offset = kLockedByte;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = ::GetLastError();
        m_state = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? State::HeldByAnother
                                                                             : State::Unavailable;
        ::CloseHandle(handle);
        return;
    }
    m_handle = reinterpret_cast<qintptr>(handle);
    m_state = State::Held;
    // The id only tells a person looking which process holds it; nothing reads it back.
    const QByteArray owner = QByteArray::number(qint64(::GetCurrentProcessId())) + "\r\n";
    DWORD written = 0;
    if (::SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 && ::SetEndOfFile(handle))
        ::WriteFile(handle, owner.constData(), DWORD(owner.size()), &written, nullptr);
}

OwnerLock::~OwnerLock() {
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle)); // drops the lock
}

} // namespace platform
