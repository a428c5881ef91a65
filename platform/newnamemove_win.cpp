/*
 * Does the move with a single MoveFileExW call and sorts its error code into a result or an
 * exception.
 */
#include "platform/newnamemove.h"

#include "platform/fileerrors.h"

#include <windows.h>

#include <string>

namespace platform {

NewNameMove moveToNewName(const QString &from, const QString &to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    if (::MoveFileExW(from.toStdWString().c_str(), to.toStdWString().c_str(), 0))
        return NewNameMove::Moved;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return NewNameMove::TargetExists;
    if (error == ERROR_FILE_NOT_FOUND)
        return NewNameMove::SourceMissing;
    // Flags of 0 also forbid copying, so a move to another volume ends here, with the text for
    // code 17.
    throw PlatformError(windowsErrorText(error));
}

} // namespace platform
