#include "platform/textfiles.h"

#include "platform/fileerrors.h"
#include "platform/readwithin.h"
#include "platform/savecalls.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const SaveCalls &systemSaveCalls() {
    static const SaveCalls calls{&::pwrite, &::fallocate, &::ftruncate,
                                 &::fsync,  &::close,     &::rename};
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

// A new, unused name beside the target, created here and open for writing. Created with 0666 so
// that the kernel applies the umask and the folder's default ACL, as for any new file: reading
// the umask would mean changing it, which races with the other threads that create files.
int createBeside(const std::string &folder, std::string &name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + ".quillora-save-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
    std::string temporary;
    FileDescriptor fd(createBeside(folder, temporary));
    if (fd.get() < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM) && targetExists &&
            ::access(target.c_str(), W_OK) == 0) {
            writeInPlace(target, content, texts, shownPath);
            return;
        }
        fail(Stage::Create, err, texts, shownPath);
    }

    // The replacement keeps the owner where allowed (root saving another user's file) and the
    // mode; a new file keeps what its creation gave it.
    if (targetExists) {
        [[maybe_unused]] const int kept = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
    }
    const bool written = (!targetExists || ::fchmod(fd.get(), existing.st_mode & 07777) == 0) &&
                         writeAll(fd.get(), content.constData(), content.size()) &&
                         saveCalls().fsync(fd.get()) == 0 && fd.close() == 0;
    if (!written) {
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
