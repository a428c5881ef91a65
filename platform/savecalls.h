#pragma once

#include <sys/types.h>

namespace platform {

// The system calls through which a save writes, in one table so that tests can inject what the
// file systems at hand cannot show on demand: short writes, EIO, a file system without room
// reservation, a rename across devices, a folder without unnamed files. POSIX builds only.
struct SaveCalls {
    ssize_t (*pwrite)(int fd, const void *data, size_t size, off_t offset);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*openUnnamed)(const char *folder, mode_t mode); // an unnamed file there (O_TMPFILE)
};

// The calls in use; the system's own unless a test replaced some.
SaveCalls &saveCalls();
// The system's own calls, for a test to restore or to pass through to.
const SaveCalls &systemSaveCalls();

} // namespace platform
