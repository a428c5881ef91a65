#include "platform/textfiles.h"

#include "platform/fileerrors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Stage { Create, Open, Write, Read };

[[noreturn]] void fail(Stage stage, int err, FileErrorTexts texts, const QString &shownPath) {
    if (texts == FileErrorTexts::Sequential)
        throw PlatformError(ioErrorText(ioCodeFromErrno(err)));
    switch (stage) {
    case Stage::Create:
        throw PlatformError(unableToCreateFileText(shownPath));
    case Stage::Open:
        throw PlatformError(unableToOpenFileText(shownPath));
    case Stage::Write:
        throw PlatformError(kStreamWriteError);
    case Stage::Read:
        break;
    }
    throw PlatformError(kStreamReadError);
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
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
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
        size -= written;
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

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void writeInPlace(const std::string &target, const QByteArray &content, FileErrorTexts texts,
                  const QString &shownPath) {
    // Non-blocking open: a FIFO without a reader fails at once (ENXIO) instead of waiting for
    // ever. The writes themselves block as usual. No truncation yet: see below.
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        fail(Stage::Create, errno, texts, shownPath);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(Stage::Create, errno, texts, shownPath);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(Stage::Create, errno, texts, shownPath);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && !content.isEmpty()) {
        // Claim the room for all of the new content before overwriting the old: a full disk
        // then fails here, and the previous content is still there. Filesystems that cannot
        // reserve room are written as before.
        const int err = ::posix_fallocate(fd.get(), 0, off_t(content.size()));
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL)
            fail(Stage::Write, err, texts, shownPath);
    }
    if (!writeAll(fd.get(), content.constData(), content.size()))
        fail(Stage::Write, errno, texts, shownPath);
    // Only now is a longer previous content cut to the new length.
    if (regular && ::ftruncate(fd.get(), off_t(content.size())) != 0)
        fail(Stage::Write, errno, texts, shownPath);
    // FIFOs and devices such as /dev/null cannot be synced (EINVAL): nothing is lost there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(Stage::Write, errno, texts, shownPath);
    if (fd.close() != 0)
        fail(Stage::Write, errno, texts, shownPath);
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
    if (targetExists && S_ISDIR(existing.st_mode))
        fail(Stage::Create, EISDIR, texts, shownPath);
    if (targetExists && !S_ISREG(existing.st_mode)) {
        // A device or FIFO cannot be replaced by renaming; write to it as the user asked.
        writeInPlace(target, content, texts, shownPath);
        return;
    }

    // A write-protected file stays protected: replacing it by renaming would bypass that.
    if (targetExists && ::access(target.c_str(), W_OK) != 0)
        fail(Stage::Create, errno, texts, shownPath);

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    std::string temporary = folder + ".quillora-save-XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM) && targetExists &&
            ::access(target.c_str(), W_OK) == 0) {
            writeInPlace(target, content, texts, shownPath);
            return;
        }
        fail(Stage::Create, err, texts, shownPath);
    }

    const mode_t mode = targetExists ? (existing.st_mode & 07777) : newFileMode();
    if (targetExists) {
        // The replacement keeps the owner where allowed (root saving another user's file).
        [[maybe_unused]] const int kept = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
    }
    const bool written = ::fchmod(fd.get(), mode) == 0 &&
                         writeAll(fd.get(), content.constData(), content.size()) &&
                         ::fsync(fd.get()) == 0 && fd.close() == 0;
    if (!written) {
        const int err = errno;
        ::unlink(temporary.c_str());
        fail(Stage::Write, err, texts, shownPath);
    }
    // Only now does the name appear or change; a name the folder cannot take fails here.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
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
    if (info.st_size > maxBytes)
        throw PlatformError(tooLargeMessage);

    QByteArray content;
    content.resize(qsizetype(info.st_size));
    qint64 total = 0;
    // The file may grow or shrink while it is read: read to its end, within the limit.
    for (;;) {
        if (total == content.size()) {
            if (content.size() >= maxBytes + 1)
                throw PlatformError(tooLargeMessage);
            content.resize(qsizetype(qMin<qint64>(maxBytes + 1, content.size() + 65536)));
        }
        const ssize_t got =
            ::read(fd.get(), content.data() + total, size_t(content.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(Stage::Read, errno, texts, shownPath);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxBytes)
        throw PlatformError(tooLargeMessage);
    content.resize(qsizetype(total));
    return content;
}

} // namespace platform
