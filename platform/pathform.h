#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace platform {

// The one form in which the program shows and remembers a file's name, whichever way the name
// came (a dialog, a drop, paging, a recovery copy): the system's own, C:\notes\page.txt on
// Windows. A later save remembers the name as shown.
inline QString systemPathForm(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The name the settings keep a file by: its one name however it was reached (a link, "..",
// another spelling of its folder), in the system's form; a missing file's absolute name.
inline QString canonicalSystemPath(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return systemPathForm(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace platform
