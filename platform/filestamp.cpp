/*
 * Reads a file's identity, size and times through stat() into one comparable stamp.
 */
#include "platform/filestamp.h"

#include "platform/textfiles.h"

#include <sys/stat.h>

namespace platform {

FileStamp fileStamp(const QString &utf8Path) {
    const QByteArray path = ToSystemPath(utf8Path);
    struct stat info {};
    // An embedded null would end the path early and stamp another file.
    if (path.isEmpty() || path.contains('\0') || ::stat(path.constData(), &info) != 0)
        return {};
    // 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const timespec &time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {true,
            qint64(info.st_size),
            nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim),
            quint64(info.st_dev),
            quint64(info.st_ino)};
}

} // namespace platform
