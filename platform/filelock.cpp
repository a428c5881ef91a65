#include "platform/filelock.h"

#include "platform/textfiles.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ExclusiveFileLock::lock(const QString &path, int timeoutMs) {
    unlock();
    const QByteArray systemPath = ToSystemPath(path);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const int fd = ::open(systemPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before removed the file as it let go: this lock is on that old file,
            // so start again on the one now under the name.
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::stat(systemPath.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_path = path;
                m_handle = fd;
                return true;
            }
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return false;
        }
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
}

void ExclusiveFileLock::unlock() {
    if (m_handle == kNoHandle)
        return;
    // Removed before it is let go, so that no one locks a file no longer under the name.
    ::unlink(ToSystemPath(m_path).constData());
    ::close(int(m_handle));
    m_handle = kNoHandle;
}

} // namespace platform
