#include "platform/ownerlock.h"

#include "platform/textfiles.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

int openLockFile(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM))
        return fd;
    // A folder that cannot be written still locks the files already there.
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

// flock, not fcntl: an fcntl lock belongs to the process, so two windows of one process would
// share it, and closing any handle of the file would drop it.
OwnerLock::OwnerLock(const QString &path) {
    const int fd = openLockFile(ToSystemPath(path));
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_state = errno == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable;
        ::close(fd);
        return;
    }
    m_handle = fd;
    m_state = State::Held;
    // The id only tells a person looking which process holds it; nothing reads it back.
    const QByteArray owner = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, owner.constData(), size_t(owner.size()), 0) < 0) {
        // A full disk: the lock holds all the same.
    }
}

OwnerLock::~OwnerLock() {
    if (m_handle >= 0)
        ::close(int(m_handle)); // drops the lock
}

} // namespace platform
