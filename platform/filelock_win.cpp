#include "platform/filelock.h"

#include <QDeadlineTimer>
#include <QThread>

#include <windows.h>

#include <string>

namespace platform {

bool ExclusiveFileLock::lock(const QString &path, int timeoutMs) {
    unlock();
    const std::wstring widePath = path.toStdWString();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Removed by the system when its last holder closes it, also when that one is killed.
        const HANDLE file =
            ::CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            OVERLAPPED whole{};
            if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &whole)) {
                m_path = path;
                m_handle = reinterpret_cast<qintptr>(file);
                return true;
            }
            ::CloseHandle(file);
        } else if (::GetLastError() != ERROR_ACCESS_DENIED &&
                   ::GetLastError() != ERROR_SHARING_VIOLATION) {
            return false; // a file about to be removed answers "access denied" for a moment
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
}

void ExclusiveFileLock::unlock() {
    if (m_handle == kNoHandle)
        return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle)); // lets go of the lock and the file
    m_handle = kNoHandle;
}

} // namespace platform
