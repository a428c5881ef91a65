#include "platform/textfiles.h"

#include "platform/fileerrors.h"
#include "platform/readwithin.h"
#include "platform/savecalls.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int openUnnamedFile(const char *folder, mode_t mode) {
    return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

} // namespace

const SaveCalls &systemSaveCalls() {
    static const SaveCalls calls{&::pwrite, &::fallocate, &::ftruncate,    &::fsync,
                                 &::close,  &::rename,    &openUnnamedFile};
    return calls;
}

SaveCalls &saveCalls() {
    static SaveCalls calls = systemSaveCalls();
    return calls;
}

namespace {

using Stage = FileStage;

[[noreturn]] void fail(Stage stage, int err, FileErrorTexts texts, const QString &shownPath) {
    if (texts == FileErrorTexts::Sequential) {
        const IoDirection direction = stage == Stage::Open || stage == Stage::Read
                                          ? IoDirection::Reading
                                          : IoDirection::Writing;
        throw PlatformError(errnoText(err, direction));
    }
    throw PlatformError(streamErrorText(stage, shownPath));
}

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the result, which carries late write errors on some filesystems.
    int close() {
        const int result = saveCalls().close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Writes all bytes from the given offset on; false with errno set otherwise.
bool writeAll(int fd, const char *data, qint64 size, off_t offset = 0) {
    while (size > 0) {
        const ssize_t written = saveCalls().pwrite(fd, data, size_t(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        offset += written;
        size -= written;
    }
    return true;
}

// Reads exactly `size` bytes from the start; a file that shrank meanwhile is in use elsewhere.
bool readAll(int fd, char *data, qint64 size) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t got = ::pread(fd, data + offset, size_t(size - offset), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0) {
            errno = EBUSY;
            return false;
        }
        offset += got;
    }
    return true;
}

// The file a save must replace: a link is followed, so the link itself stays a link.
std::string resolvedTarget(const QByteArray &systemPath) {
    char resolved[PATH_MAX];
    if (::realpath(systemPath.constData(), resolved))
        return resolved;
    return systemPath.toStdString();
}

// Makes a rename inside the folder durable; a folder that cannot be opened is left as it is.
void syncFolder(const std::string &folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

constexpr char kTemporaryPrefix[] = ".quillora-save-";

// A hidden name beside the target that no file has yet (by chance: the caller makes the file
// exclusively and tries again on a clash).
std::string temporaryName(const std::string &folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + kTemporaryPrefix;
    for (int i = 0; i < 8; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

// A temporary is locked for as long as its save runs, so that a sweep of the folder (in this
// process or another) tells it from one a killed save left. A file system without locks leaves
// it unlocked, and there no sweep can lock a temporary either.
void lockWhileSaving(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A new, unused name beside the target, created here, locked and open for writing. Created with
// 0666 so that the kernel applies the umask and the folder's default ACL, as for any new file:
// reading the umask would mean changing it, which races with the other threads that create
// files.
int createBeside(const std::string &folder, std::string &name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(folder);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fd;
        lockWhileSaving(fd);
        // A sweep may have taken the file in the moment before it was locked: then it has no
        // name any more, and another one is made.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The errors by which a file system says it has no unnamed files.
bool lacksUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Gives the written unnamed file a hidden name beside the target, locked first so that no
// sweep takes it before it is renamed into place. False when the system cannot link it.
bool nameUnnamed(int fd, const std::string &folder, std::string &name) {
    lockWhileSaving(fd);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, the direct form, which needs more rights.
        if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A save writes regular files only: anything else under the name is refused before it is
// opened, as opening a device or a FIFO may already act on it.
int refusalForNonRegular(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EACCES;
}

// Claims the disk room for the whole new content without changing the file's size or bytes.
// Returns 0 when claimed or when the file system cannot claim room (the held previous content
// covers that case), else the error that makes the save impossible.
int reserveRoom(int fd, off_t oldSize, off_t newSize) {
    int result = 0;
    do
        result = saveCalls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
        return 0;
    // Part of the room may be claimed already: cutting to the unchanged length gives back
    // whatever lies beyond it (ext4, XFS and tmpfs free blocks past the end this way).
    [[maybe_unused]] const int givenBack = saveCalls().ftruncate(fd, oldSize);
    return err;
}

// Puts the previous content back after a failed write: its bytes fit where they were, and the
// file gets its old length again.
bool restorePrevious(int fd, const QByteArray &previous) {
    return writeAll(fd, previous.constData(), previous.size()) &&
           saveCalls().ftruncate(fd, off_t(previous.size())) == 0 && saveCalls().fsync(fd) == 0;
}

// For a file in a folder where no new file can be made. Not atomic against a crash, but a
// failure that the program sees leaves the previous bytes and length, or says it could not.
void writeInPlace(const std::string &target, const QByteArray &content, FileErrorTexts texts,
                  const QString &shownPath) {
    // Read-write, so that nothing emulating a call on top of it fails on a write-only handle.
    // Non-blocking: should a FIFO have taken the name meanwhile, the open returns at once.
    FileDescriptor fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        fail(Stage::Create, errno, texts, shownPath);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(Stage::Create, errno, texts, shownPath);
    if (!S_ISREG(info.st_mode))
        fail(Stage::Create, refusalForNonRegular(info.st_mode), texts, shownPath);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(Stage::Create, errno, texts, shownPath);
    // A second handle to the same open file: a close that reports a late write error still
    // leaves a way to put the previous content back.
    FileDescriptor spare(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (spare.get() < 0)
        fail(Stage::Create, errno, texts, shownPath);

    // The previous content, held before a byte of it is overwritten.
    const off_t oldSize = info.st_size;
    const off_t newSize = off_t(content.size());
    QByteArray previous(qsizetype(oldSize), Qt::Uninitialized);
    if (!readAll(fd.get(), previous.data(), oldSize))
        fail(Stage::Create, errno, texts, shownPath);
    if (newSize > oldSize) {
        if (const int err = reserveRoom(fd.get(), oldSize, newSize))
            fail(Stage::Write, err, texts, shownPath);
    }

    const auto putBackAndFail = [&](int handle, int err) {
        if (!restorePrevious(handle, previous))
            throw PlatformError(previousContentLostText(shownPath));
        fail(Stage::Write, err, texts, shownPath);
    };
    if (!writeAll(fd.get(), content.constData(), content.size()))
        putBackAndFail(fd.get(), errno);
    // Only now is a longer previous content cut to the new length.
    if (newSize < oldSize && saveCalls().ftruncate(fd.get(), newSize) != 0)
        putBackAndFail(fd.get(), errno);
    // After a failed sync the new bytes may or may not be on the disk: the previous ones are
    // written back and synced, so that the failure reported is the file's true state.
    if (saveCalls().fsync(fd.get()) != 0)
        putBackAndFail(fd.get(), errno);
    if (fd.close() != 0)
        putBackAndFail(spare.get(), errno);
}

} // namespace

QByteArray ToSystemPath(const QString &path) {
    return path.toUtf8();
}

void saveWholeFile(const QByteArray &systemPath, const QByteArray &content, FileErrorTexts texts,
                   const QString &shownPath) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        fail(Stage::Create, systemPath.isEmpty() ? ENOENT : EINVAL, texts, shownPath);

    const std::string target = resolvedTarget(systemPath);
    struct stat existing {};
    const bool targetExists = ::stat(target.c_str(), &existing) == 0;
    if (targetExists && !S_ISREG(existing.st_mode))
        fail(Stage::Create, refusalForNonRegular(existing.st_mode), texts, shownPath);

    // A write-protected file stays protected: replacing it by renaming would bypass that.
    if (targetExists && ::access(target.c_str(), W_OK) != 0)
        fail(Stage::Create, errno, texts, shownPath);

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    // The new content, its owner where allowed (root saving another user's file) and its mode
    // kept from the file it replaces; a new file keeps what its creation gave it.
    const auto writeContent = [&](int fd) {
        if (targetExists) {
            [[maybe_unused]] const int kept = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
        return (!targetExists || ::fchmod(fd, existing.st_mode & 07777) == 0) &&
               writeAll(fd, content.constData(), content.size()) && saveCalls().fsync(fd) == 0;
    };

    // First as an unnamed file, which a kill takes away with the process; it gets its name
    // only once it is complete.
    std::string temporary;
    FileDescriptor fd(saveCalls().openUnnamed(folder.c_str(), 0666));
    bool written = false;
    if (fd.get() >= 0) {
        if (!writeContent(fd.get())) {
            const int err = errno;
            fail(Stage::Write, err, texts, shownPath);
        }
        written = nameUnnamed(fd.get(), folder, temporary);
        if (!written) // written again under a name, as where no unnamed file is made
            fd.reset(-1);
    } else if (lacksUnnamedFiles(errno)) {
        // Here a killed save leaves its temporary behind: the next save clears them up.
        removeStaleSaveTemporaries(QByteArray::fromStdString(folder));
    }
    if (!written) {
        fd.reset(createBeside(folder, temporary));
        if (fd.get() < 0) {
            const int err = errno;
            if ((err == EACCES || err == EPERM) && targetExists &&
                ::access(target.c_str(), W_OK) == 0) {
                writeInPlace(target, content, texts, shownPath);
                return;
            }
            fail(Stage::Create, err, texts, shownPath);
        }
    }
    // A second handle holds the lock until the rename, across the close that reports errors.
    FileDescriptor lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!(written || writeContent(fd.get())) || fd.close() != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        fail(Stage::Write, err, texts, shownPath);
    }
    // Only now does the name appear or change; a name the folder cannot take fails here.
    if (saveCalls().rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        fail(Stage::Create, err, texts, shownPath);
    }
    syncFolder(folder);
}

void removeStaleSaveTemporaries(const QByteArray &systemFolder) {
    if (systemFolder.isEmpty() || systemFolder.contains('\0'))
        return;
    DIR *dir = ::opendir(systemFolder.constData());
    if (!dir)
        return;
    const int folder = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0)
            continue;
        FileDescriptor file(::openat(folder, entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // Locked: a save is writing it. Unlocked and still under the name: nobody will finish it.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool regularFileExists(const QByteArray &systemPath) {
    struct stat info {};
    // A NUL inside the name would make stat() look at a shorter, different name.
    return !systemPath.isEmpty() && !systemPath.contains('\0') &&
           ::stat(systemPath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray readRegularFile(const QByteArray &systemPath, qint64 maxBytes, FileErrorTexts texts,
                           const QString &shownPath, const QString &tooLargeMessage) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        fail(Stage::Open, ENOENT, texts, shownPath);
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    FileDescriptor fd(::open(systemPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        fail(Stage::Open, errno, texts, shownPath);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(Stage::Open, errno, texts, shownPath);
    if (!S_ISREG(info.st_mode))
        fail(Stage::Open, S_ISDIR(info.st_mode) ? EISDIR : EACCES, texts, shownPath);
    return readWithin(info.st_size, maxBytes, tooLargeMessage, [&](char *buffer, qint64 room) {
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, size_t(room));
            if (got >= 0)
                return qint64(got);
            if (errno != EINTR)
                fail(Stage::Read, errno, texts, shownPath);
        }
    });
}

} // namespace platform
