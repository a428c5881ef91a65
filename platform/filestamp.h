#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// What tells that a file is still the one read earlier: a file written again, or replaced by
// another under the same name (even one with the same size and modification time), differs.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0; // last change of the content
    qint64 changedNs = 0;  // last change of the file itself (a rename over it, its permissions)
    quint64 device = 0;    // with `file`, which file of the system it is, where the system says
    quint64 file = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of the file a path names now (a link followed); exists is false when there is none.
// Safe on any thread: it reads no process-wide state beyond the path given.
FileStamp fileStamp(const QString &utf8Path);

} // namespace platform
