#pragma once

#include <QString>

namespace platform {

// An exclusive lock between processes (and between holders in one process) on a small lock
// file, held by the system on an open file so that it ends with the process that held it. The
// file is there only while the lock is held.
class ExclusiveFileLock {
public:
    // Waits at most timeoutMs for the lock; false when another holder kept it that long, or no
    // lock file could be made there.
    bool lock(const QString &path, int timeoutMs);
    void unlock();
    bool isLocked() const { return m_handle != kNoHandle; }

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock() { unlock(); }
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

private:
    static constexpr qintptr kNoHandle = -1;
    QString m_path;
    qintptr m_handle = kNoHandle; // a file descriptor, or a Windows HANDLE
};

} // namespace platform
