#pragma once

#include <windows.h>

namespace platform {

// The system calls through which a save writes and puts its file in place, in one table so that
// tests can inject what a disk at hand cannot show on demand: a virus scanner holding the new
// file, a replace that took the old file away and then failed, a close that reports a late write
// error, a folder that takes no new files. Windows builds only; the same shape as the POSIX
// table in savecalls.h.
struct SaveCalls {
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::WriteFile) WriteFile;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::ReplaceFileW) ReplaceFileW;
    decltype(&::MoveFileExW) MoveFileExW;
    decltype(&::DeleteFileW) DeleteFileW;
    decltype(&::Sleep) Sleep; // between the tries of a move that a scanner holds up
};

// The calls in use; the system's own unless a test replaced some.
SaveCalls &saveCalls();
// The system's own calls, for a test to restore or to pass through to.
const SaveCalls &systemSaveCalls();

} // namespace platform
