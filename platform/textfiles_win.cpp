#include "platform/textfiles.h"

#include "platform/fileerrors.h"
#include "platform/readwithin.h"

#include <windows.h>

#include <string>

namespace platform {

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
    bool close() {
        const bool closed = ::CloseHandle(m_handle) != 0;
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
        if (!::WriteFile(handle, data, chunk, &written, nullptr))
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
    FileHandle file(openExisting(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
    if (!file.isValid())
        fail(Stage::Create, ::GetLastError(), texts, shownPath);
    if (!isDiskFile(file.get()))
        fail(Stage::Create, ERROR_ACCESS_DENIED, texts, shownPath);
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
        // before; the held content covers them.
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = newSize;
        if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room) &&
            ::GetLastError() != ERROR_INVALID_PARAMETER &&
            ::GetLastError() != ERROR_INVALID_FUNCTION)
            fail(Stage::Write, ::GetLastError(), texts, shownPath);
    }

    const auto putBackAndFail = [&](DWORD err) {
        const bool restored = writeAt(file.get(), previous.constData(), previous.size(), 0) &&
                              cutAt(file.get(), oldSize) && ::FlushFileBuffers(file.get());
        if (!restored)
            throw PlatformError(previousContentLostText(shownPath));
        fail(Stage::Write, err, texts, shownPath);
    };
    if (!writeAt(file.get(), content.constData(), content.size(), 0))
        putBackAndFail(::GetLastError());
    // Only now is a longer previous content cut to the new length.
    if (newSize < oldSize && !cutAt(file.get(), newSize))
        putBackAndFail(::GetLastError());
    if (!::FlushFileBuffers(file.get()))
        putBackAndFail(::GetLastError());
    if (!file.close())
        fail(Stage::Write, ::GetLastError(), texts, shownPath);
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
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + L".quillora-save-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
        const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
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
                         ::FlushFileBuffers(file.get()) && file.close();
    if (!written) {
        const DWORD err = ::GetLastError();
        if (file.isValid())
            file.close();
        ::DeleteFileW(temporary.c_str());
        fail(Stage::Write, err, texts, shownPath);
    }
    // Only now does the name appear or change. ReplaceFileW keeps the old file's attributes
    // and permissions; where it cannot work (another volume, a network share), a plain move.
    const bool replaced =
        (targetExists && ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
        ::MoveFileExW(temporary.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        fail(Stage::Create, err, texts, shownPath);
    }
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
