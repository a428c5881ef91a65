#pragma once

#include "platform/savecalls.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// What the save's system calls do wrong for the files inside one folder.
struct SaveFaults {
    bool noRoomReservation = false; // fallocate answers EOPNOTSUPP, as on file systems without it
    bool roomClaimedInPart = false; // fallocate claims half the room, then answers ENOSPC
    qint64 writeFailsAt = -1;       // a write reaching this offset stops there, then fails
    int writeError = ENOSPC;        // with this error
    int syncError = 0;              // the first fsync fails with it…
    bool syncAlwaysFails = false;   // …or every one
    int closeError = 0;             // the first close does close, then reports this error
    int renameError = 0;            // a rename into the folder fails with this error
    bool noUnnamedFiles = false;    // no O_TMPFILE: the open answers EOPNOTSUPP, as on NFS
};

// Injects faults into the save's system calls for as long as it lives; files outside the folder
// are written as usual.
class InjectedSaveFaults {
public:
    InjectedSaveFaults(const QString &folder, const SaveFaults &faults) : m_faults(faults) {
        char resolved[PATH_MAX];
        const QByteArray path = QFile::encodeName(folder);
        m_folder = (::realpath(path.constData(), resolved) ? QByteArray(resolved) : path) + '/';
        s_active = this;
        platform::SaveCalls &calls = platform::saveCalls();
        calls.pwrite = &pwrite;
        calls.fallocate = &fallocate;
        calls.fsync = &fsync;
        calls.close = &close;
        calls.rename = &rename;
        calls.openUnnamed = &openUnnamed;
    }
    ~InjectedSaveFaults() {
        platform::saveCalls() = platform::systemSaveCalls();
        s_active = nullptr;
    }
    InjectedSaveFaults(const InjectedSaveFaults &) = delete;
    InjectedSaveFaults &operator=(const InjectedSaveFaults &) = delete;

private:
    static const platform::SaveCalls &system() { return platform::systemSaveCalls(); }

    static bool concerns(const char *path) {
        return s_active && QByteArray(path).startsWith(s_active->m_folder);
    }
    static bool concerns(int fd) {
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
        if (length < 0)
            return false;
        path[length] = '\0';
        return concerns(path);
    }

    static ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
        const qint64 limit = s_active ? s_active->m_faults.writeFailsAt : -1;
        if (limit >= 0 && qint64(offset + off_t(size)) > limit && concerns(fd)) {
            if (offset >= limit) {
                errno = s_active->m_faults.writeError;
                return -1;
            }
            size = size_t(limit - offset); // a short write up to the limit
        }
        return system().pwrite(fd, data, size, offset);
    }
    static int fallocate(int fd, int mode, off_t offset, off_t length) {
        if (s_active && s_active->m_faults.noRoomReservation && concerns(fd)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (s_active && s_active->m_faults.roomClaimedInPart && concerns(fd)) {
            system().fallocate(fd, mode, offset, length / 2);
            errno = ENOSPC;
            return -1;
        }
        return system().fallocate(fd, mode, offset, length);
    }
    static int fsync(int fd) {
        if (s_active && s_active->m_faults.syncError && concerns(fd)) {
            const int error = s_active->m_faults.syncError;
            if (!s_active->m_faults.syncAlwaysFails)
                s_active->m_faults.syncError = 0;
            errno = error;
            return -1;
        }
        return system().fsync(fd);
    }
    static int close(int fd) {
        if (s_active && s_active->m_faults.closeError && concerns(fd)) {
            const int error = s_active->m_faults.closeError;
            s_active->m_faults.closeError = 0;
            system().close(fd); // Linux closes the descriptor even when it reports an error
            errno = error;
            return -1;
        }
        return system().close(fd);
    }
    static int rename(const char *from, const char *to) {
        if (s_active && s_active->m_faults.renameError && concerns(to)) {
            errno = s_active->m_faults.renameError;
            return -1;
        }
        return system().rename(from, to);
    }

    static int openUnnamed(const char *folder, mode_t mode) {
        if (s_active && s_active->m_faults.noUnnamedFiles && concerns(folder)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return system().openUnnamed(folder, mode);
    }

    static inline InjectedSaveFaults *s_active = nullptr;
    QByteArray m_folder;
    SaveFaults m_faults;
};
