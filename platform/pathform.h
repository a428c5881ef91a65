#pragma once

#include <QDir>
#include <QString>

namespace platform {

// The one form in which the program shows and remembers a file's name, whichever way the name
// came (a dialog, a drop, paging, a recovery copy): the system's own, C:\notes\page.txt on
// Windows. A later save remembers the name as shown.
inline QString systemPathForm(const QString &path) {
    return QDir::toNativeSeparators(path);
}

} // namespace platform
