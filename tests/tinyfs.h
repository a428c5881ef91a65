#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small tmpfs mounted for one test, for a real full disk or a real read-only folder. Needs
// the right to mount (root); isMounted() says whether the test can go on.
class TinyFilesystem {
public:
    explicit TinyFilesystem(qint64 bytes) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = m_dir.isValid() && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(),
                                               "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TinyFilesystem() {
        if (m_mounted && ::umount2(mountPoint().constData(), 0) != 0)
            ::umount2(mountPoint().constData(), MNT_DETACH);
    }
    TinyFilesystem(const TinyFilesystem &) = delete;
    TinyFilesystem &operator=(const TinyFilesystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const {
        return QStringLiteral("cannot mount a tmpfs here (%1); run the tests as root").arg(m_error);
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    bool makeReadOnly() {
        return ::mount(nullptr, mountPoint().constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

    // Fills the filesystem until only `room` bytes are left (rounded to whole pages).
    bool fill(qint64 room) {
        const QByteArray gapPath = QFile::encodeName(filePath(QStringLiteral(".gap")));
        if (room > 0 && !writeUntilFull(gapPath, room))
            return false;
        if (!writeUntilFull(QFile::encodeName(filePath(QStringLiteral(".filler"))), -1))
            return false;
        return room <= 0 || ::unlink(gapPath.constData()) == 0;
    }

    // The room left, in bytes.
    qint64 freeBytes() const {
        struct statvfs info {};
        if (::statvfs(mountPoint().constData(), &info) != 0)
            return -1;
        return qint64(info.f_bfree) * qint64(info.f_frsize);
    }

    // Gives back the room fill() took, so that a test can show a retry succeeding.
    bool freeRoom() {
        return ::unlink(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData()) == 0;
    }

private:
    QByteArray mountPoint() const { return QFile::encodeName(m_dir.path()); }

    // Writes `limit` bytes, or until the disk is full when limit is negative.
    static bool writeUntilFull(const QByteArray &path, qint64 limit) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 total = 0;
        bool ok = true;
        while (limit < 0 || total < limit) {
            const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
            if (written <= 0) {
                ok = limit < 0 && errno == ENOSPC;
                break;
            }
            total += written;
        }
        return ::close(fd) == 0 && ok;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
