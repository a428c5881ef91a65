/*
 * Renames a file in one system call that itself refuses a taken name, so no other program can slip
 * in between a check and the rename. Expected failures come back as results, others as a
 * PlatformError.
 */
#include "platform/newnamemove.h"

#include "platform/fileerrors.h"
#include "platform/textfiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

NewNameMove moveToNewName(const QString &from, const QString &to) {
    const QByteArray source = ToSystemPath(from);
    const QByteArray target = ToSystemPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
        0) {
        // Kept at once, since later calls may overwrite errno.
        int error = errno;
        // A file system without the no-replace rename: a new link refuses an existing name too.
        if (error == EINVAL || error == ENOSYS) {
            if (::link(source.constData(), target.constData()) == 0) {
                ::unlink(source.constData());
                return NewNameMove::Moved;
            }
            // From here on the link's failure counts, not the unsupported rename's.
            error = errno;
        }
        if (error == EEXIST)
            return NewNameMove::TargetExists;
        if (error == ENOENT)
            return NewNameMove::SourceMissing;
        throw PlatformError(errnoText(error));
    }
    return NewNameMove::Moved;
}

} // namespace platform
