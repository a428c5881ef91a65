#pragma once

#include "platform/savecalls_win.h"

#include <QtGlobal>

#include <string>
#include <windows.h>

// What the system does to a save on Windows, beyond what a disk at hand shows on demand.
struct SaveFaults {
    // What ReplaceFileW does with the old file before it fails with replaceError.
    enum class OldFile { Kept, Deleted, RenamedAside };
    DWORD replaceError = 0; // ReplaceFileW fails with this error (0: it works)
    OldFile oldFile = OldFile::Kept;
    int moveFailures = 0; // moves that fail before one succeeds; -1: every one fails
    DWORD moveError = ERROR_SHARING_VIOLATION; // a scanner holding the new file
    bool refuseNewFiles = false; // the folder takes no new file: a save writes in place
    qint64 writeFailsAfter = -1; // the writes stop after this many bytes, once, with writeError
    DWORD writeError = ERROR_DISK_FULL;
    DWORD flushError = 0;          // a flush fails with this error:
    int flushFailsFrom = 0;        // the one with this number (0: the first)…
    bool flushAlwaysFails = false; // …and, when set, every one after it
    DWORD closeError = 0;          // the first close does close, then reports this error
};

// The name that RenamedAside gives the old file, as ReplaceFileW may without a backup name.
inline std::wstring renamedAsideName(const std::wstring &target) {
    return target + L".replaced";
}

// Injects the faults into the save's system calls for as long as it lives, and records how the
// save went about it. Nothing else in the test program runs meanwhile.
class InjectedSaveFaults {
public:
    explicit InjectedSaveFaults(const SaveFaults &faults) : m_faults(faults) {
        s_active = this;
        platform::SaveCalls &calls = platform::saveCalls();
        calls.CreateFileW = &createFile;
        calls.WriteFile = &writeFile;
        calls.FlushFileBuffers = &flushFileBuffers;
        calls.CloseHandle = &closeHandle;
        calls.ReplaceFileW = &replaceFile;
        calls.MoveFileExW = &moveFileEx;
        calls.Sleep = &sleep;
    }
    ~InjectedSaveFaults() {
        platform::saveCalls() = platform::systemSaveCalls();
        s_active = nullptr;
    }
    InjectedSaveFaults(const InjectedSaveFaults &) = delete;
    InjectedSaveFaults &operator=(const InjectedSaveFaults &) = delete;

    int moves() const { return m_moves; }
    DWORD pausedMilliseconds() const { return m_paused; }

private:
    static const platform::SaveCalls &system() { return platform::systemSaveCalls(); }
    static SaveFaults &faults() { return s_active->m_faults; }

    static HANDLE WINAPI createFile(LPCWSTR name, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE templateFile) {
        if (faults().refuseNewFiles && disposition == CREATE_NEW) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return system().CreateFileW(name, access, share, security, disposition, flags,
                                    templateFile);
    }
    static BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                 LPOVERLAPPED overlapped) {
        qint64 &limit = faults().writeFailsAfter;
        if (limit >= 0) {
            if (limit == 0) {
                limit = -1; // once: the previous content can be written back
                *written = 0;
                ::SetLastError(faults().writeError);
                return FALSE;
            }
            const DWORD allowed = DWORD(qMin<qint64>(size, limit));
            limit -= allowed;
            return system().WriteFile(file, data, allowed, written, overlapped);
        }
        return system().WriteFile(file, data, size, written, overlapped);
    }
    static BOOL WINAPI flushFileBuffers(HANDLE file) {
        const int number = s_active->m_flushes++;
        const DWORD error = faults().flushError;
        if (error && (number == faults().flushFailsFrom ||
                      (faults().flushAlwaysFails && number > faults().flushFailsFrom))) {
            ::SetLastError(error);
            return FALSE;
        }
        return system().FlushFileBuffers(file);
    }
    static BOOL WINAPI closeHandle(HANDLE handle) {
        if (const DWORD error = faults().closeError) {
            faults().closeError = 0;
            system().CloseHandle(handle);
            ::SetLastError(error);
            return FALSE;
        }
        return system().CloseHandle(handle);
    }
    static BOOL WINAPI replaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                                   DWORD flags, LPVOID exclude, LPVOID reserved) {
        const DWORD error = faults().replaceError;
        if (!error)
            return system().ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
        if (faults().oldFile == SaveFaults::OldFile::Deleted)
            ::DeleteFileW(replaced);
        else if (faults().oldFile == SaveFaults::OldFile::RenamedAside)
            ::MoveFileExW(replaced, renamedAsideName(replaced).c_str(), 0);
        ::SetLastError(error);
        return FALSE;
    }
    static BOOL WINAPI moveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
        ++s_active->m_moves;
        int &failures = faults().moveFailures;
        if (failures != 0) {
            if (failures > 0)
                --failures;
            ::SetLastError(faults().moveError);
            return FALSE;
        }
        return system().MoveFileExW(from, to, flags);
    }
    static void WINAPI sleep(DWORD milliseconds) {
        // Counted, not waited: the pauses are the scanner's time to let go, which the injected
        // failures stand for.
        s_active->m_paused += milliseconds;
    }

    static inline InjectedSaveFaults *s_active = nullptr;
    SaveFaults m_faults;
    int m_moves = 0;
    int m_flushes = 0;
    DWORD m_paused = 0;
};
