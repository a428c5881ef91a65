#include "platform/textfiles.h"

#include "platform/fileerrors.h"
#include "platform/readwithin.h"
#include "platform/savecalls_win.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace platform {

const SaveCalls &systemSaveCalls() {
    static const SaveCalls calls{&::CreateFileW, &::WriteFile,    &::FlushFileBuffers,
                                 &::CloseHandle, &::ReplaceFileW, &::MoveFileExW,
                                 &::DeleteFileW, &::Sleep};
    return calls;
}

SaveCalls &saveCalls() {
    static SaveCalls calls = systemSaveCalls();
    return calls;
}

namespace {

using Stage = FileStage;

[[noreturn]] void fail(Stage stage, DWORD err, FileErrorTexts texts, const QString &shownPath) {
    if (texts == FileErrorTexts::Sequential)
        throw PlatformError(windowsErrorText(err));
    throw PlatformError(streamErrorText(stage, shownPath));
}

// Paths travel as UTF-8 and become UTF-16 only here: the wide calls take every name, where the
// system code page would lose the letters outside it.
std::wstring widePath(const QByteArray &systemPath) {
    return QString::fromUtf8(systemPath).toStdWString();
}

// Closes a handle on every path out of a scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() {
        if (isValid())
            ::CloseHandle(m_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    // Closes now and reports the result, which may carry a late write error.
    bool close() {
        const bool closed = saveCalls().CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

HANDLE openExisting(const std::wstring &path, DWORD access, DWORD share) {
    return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// True when the handle is a file on a disk: devices (NUL, CON, COM1) and pipes are not.
bool isDiskFile(HANDLE handle) {
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

bool writeAll(HANDLE handle, const char *data, qint64 size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qint64>(size, qint64(1) << 30));
        if (!saveCalls().WriteFile(handle, data, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Writes all bytes from the given offset on.
bool writeAt(HANDLE handle, const char *data, qint64 size, qint64 offset) {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) &&
           writeAll(handle, data, size);
}

// Reads exactly `size` bytes from the start; a file that shrank meanwhile is in use elsewhere.
bool readAll(HANDLE handle, char *data, qint64 size) {
    qint64 total = 0;
    while (total < size) {
        DWORD got = 0;
        const DWORD wanted = DWORD(qMin<qint64>(size - total, qint64(1) << 30));
        if (!::ReadFile(handle, data + total, wanted, &got, nullptr))
            return false;
        if (got == 0) {
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        total += got;
    }
    return true;
}

bool cutAt(HANDLE handle, qint64 length) {
    LARGE_INTEGER position{};
    position.QuadPart = length;
    return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

// For a file in a folder where no new file can be made. Not atomic against a crash, but a
// failure that the program sees leaves the previous bytes and length, or says it could not.
void writeInPlace(const std::wstring &target, const QByteArray &content, FileErrorTexts texts,
                  const QString &shownPath) {
    FileHandle file(saveCalls().CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid())
        fail(Stage::Create, ::GetLastError(), texts, shownPath);
    if (!isDiskFile(file.get()))
        fail(Stage::Create, ERROR_ACCESS_DENIED, texts, shownPath);
    // A second handle to the same open file: a close that reports a late write error still
    // leaves a way to put the previous content back.
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), file.get(), ::GetCurrentProcess(), &duplicate, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        fail(Stage::Create, ::GetLastError(), texts, shownPath);
    FileHandle spare(duplicate);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        fail(Stage::Create, ::GetLastError(), texts, shownPath);

    // The previous content, held before a byte of it is overwritten.
    const qint64 oldSize = size.QuadPart;
    const qint64 newSize = content.size();
    QByteArray previous(qsizetype(oldSize), Qt::Uninitialized);
    if (!readAll(file.get(), previous.data(), oldSize))
        fail(Stage::Create, ::GetLastError(), texts, shownPath);
    if (newSize > oldSize) {
        // Claim the room for all of the new content first: a full disk then fails here, with
        // the previous content untouched. File systems that cannot claim room are written as
        // before (Wine, for one, does not implement the call); the held content covers them.
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = newSize;
        if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room)) {
            const DWORD err = ::GetLastError();
            if (err != ERROR_INVALID_PARAMETER && err != ERROR_INVALID_FUNCTION &&
                err != ERROR_NOT_SUPPORTED && err != ERROR_CALL_NOT_IMPLEMENTED)
                fail(Stage::Write, err, texts, shownPath);
        }
    }

    const auto putBackAndFail = [&](HANDLE handle, DWORD err) {
        const bool restored = writeAt(handle, previous.constData(), previous.size(), 0) &&
                              cutAt(handle, oldSize) && saveCalls().FlushFileBuffers(handle);
        if (!restored)
            throw PlatformError(previousContentLostText(shownPath));
        fail(Stage::Write, err, texts, shownPath);
    };
    if (!writeAt(file.get(), content.constData(), content.size(), 0))
        putBackAndFail(file.get(), ::GetLastError());
    // Only now is a longer previous content cut to the new length.
    if (newSize < oldSize && !cutAt(file.get(), newSize))
        putBackAndFail(file.get(), ::GetLastError());
    // After a failed flush the new bytes may or may not be on the disk: the previous ones are
    // written back and flushed, so that the failure reported is the file's true state.
    if (!saveCalls().FlushFileBuffers(file.get()))
        putBackAndFail(file.get(), ::GetLastError());
    if (!file.close())
        putBackAndFail(spare.get(), ::GetLastError());
}

std::wstring fullPath(const std::wstring &path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

// A new, unused name beside the target, created here and open for writing.
HANDLE createBeside(const std::wstring &folder, std::wstring &name) {
    // Shared by the window's saves and the recovery writer's, on their own threads.
    static std::atomic<unsigned> counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + L".quillora-save-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
        const HANDLE handle = saveCalls().CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

bool moveOver(const std::wstring &temporary, const std::wstring &target) {
    return saveCalls().MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The pauses before the move is tried again when the old file is gone already: a virus scanner
// or an indexer that opened the new file lets go of it within moments. About 1.5 s in all.
constexpr DWORD kMoveRetryPauses[] = {50, 100, 200, 400, 800};

// Puts the written temporary file in the target's place. ReplaceFileW keeps the old file's
// attributes and permissions; where it cannot work (another volume, a network share), a plain
// move. The temporary file is removed on failure only while the old file is surely in place:
// once the target may be gone, the temporary holds the only copy of the text on the disk.
void putInPlace(const std::wstring &target, bool targetExists, const std::wstring &temporary,
                FileErrorTexts texts, const QString &shownPath) {
    if (targetExists && saveCalls().ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return;
    const DWORD replaceError = targetExists ? ::GetLastError() : DWORD(ERROR_SUCCESS);
    if (moveOver(temporary, target))
        return;
    const DWORD err = ::GetLastError();
    // Either error means that ReplaceFileW took the old file away (deleted, or renamed to a name
    // of its own) and then could not move the new one in; a target no longer there says the same.
    const bool targetMayBeGone =
        replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
        (targetExists && ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES);
    if (!targetMayBeGone) {
        saveCalls().DeleteFileW(temporary.c_str());
        fail(Stage::Create, err, texts, shownPath);
    }
    for (const DWORD pause : kMoveRetryPauses) {
        saveCalls().Sleep(pause);
        if (moveOver(temporary, target))
            return;
    }
    throw PlatformError(contentKeptElsewhereText(shownPath, QString::fromStdWString(temporary)));
}

} // namespace

QByteArray ToSystemPath(const QString &path) {
    return path.toUtf8();
}

void saveWholeFile(const QByteArray &systemPath, const QByteArray &content, FileErrorTexts texts,
                   const QString &shownPath) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        fail(Stage::Create, systemPath.isEmpty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME, texts,
             shownPath);

    const std::wstring target = fullPath(widePath(systemPath));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    // A save writes regular files only: a folder or a device (NUL, CON) under the name is
    // refused, and a write-protected file stays protected (replacing it would bypass that).
    if (targetExists &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)))
        fail(Stage::Create, ERROR_ACCESS_DENIED, texts, shownPath);
    if (targetExists) {
        FileHandle probe(openExisting(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (probe.isValid() && !isDiskFile(probe.get()))
            fail(Stage::Create, ERROR_ACCESS_DENIED, texts, shownPath);
    }

    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L".\\" : target.substr(0, slash + 1);
    std::wstring temporary;
    FileHandle file(createBeside(folder, temporary));
    if (!file.isValid()) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ACCESS_DENIED && targetExists) {
            writeInPlace(target, content, texts, shownPath);
            return;
        }
        fail(Stage::Create, err, texts, shownPath);
    }
    const bool written = writeAll(file.get(), content.constData(), content.size()) &&
                         saveCalls().FlushFileBuffers(file.get()) && file.close();
    if (!written) {
        const DWORD err = ::GetLastError();
        if (file.isValid())
            file.close();
        saveCalls().DeleteFileW(temporary.c_str());
        fail(Stage::Write, err, texts, shownPath);
    }
    putInPlace(target, targetExists, temporary, texts, shownPath);
}

void removeStaleSaveTemporaries(const QByteArray &) {
    // Left alone here: after a replace that failed half-way, a temporary holds the only copy of
    // the text, and the error box sends the person to it by name.
}

bool regularFileExists(const QByteArray &systemPath) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        return false;
    const std::wstring path = widePath(systemPath);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Device names (NUL, CON) pass the attribute test in every folder: ask the handle.
    FileHandle file(openExisting(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    return file.isValid() && isDiskFile(file.get());
}

QByteArray readRegularFile(const QByteArray &systemPath, qint64 maxBytes, FileErrorTexts texts,
                           const QString &shownPath, const QString &tooLargeMessage) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        fail(Stage::Open, ERROR_FILE_NOT_FOUND, texts, shownPath);
    // The sequential routines open their file exclusively: held open elsewhere, "Access denied".
    const DWORD share = texts == FileErrorTexts::Sequential ? 0 : FILE_SHARE_READ;
    FileHandle file(openExisting(widePath(systemPath), GENERIC_READ, share));
    if (!file.isValid())
        fail(Stage::Open, ::GetLastError(), texts, shownPath);
    // A device or pipe could block or read without end.
    if (!isDiskFile(file.get()))
        fail(Stage::Open, ERROR_ACCESS_DENIED, texts, shownPath);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        fail(Stage::Open, ::GetLastError(), texts, shownPath);
    return readWithin(size.QuadPart, maxBytes, tooLargeMessage, [&](char *buffer, qint64 room) {
        DWORD got = 0;
        const DWORD wanted = DWORD(qMin<qint64>(room, qint64(1) << 30));
        if (!::ReadFile(file.get(), buffer, wanted, &got, nullptr))
            fail(Stage::Read, ::GetLastError(), texts, shownPath);
        return qint64(got);
    });
}

} // namespace platform
