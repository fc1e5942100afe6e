// Appending on Windows. A run holds each region file from its first record
// to its end, opened with a share mode that lets no other handle write it
// meanwhile: Wine writes an appending handle's data at the size it looked
// up just before, so two handles appending at once would write one record
// over the other. Other programs may read the file all the while.
//
// A file that another program holds open for writing, letting others write
// too, is shared instead, and each append then takes a lock on the last
// byte a file could have, which every copy of this program honours. A file
// held with writing refused (another program reading it for a moment, say)
// is tried again, for up to kTurnWaitMs.

#include <windows.h>

#include <optional>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

constexpr DWORD kAppendAccess = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
constexpr ULONGLONG kTurnWaitMs = 10000;

// Windows refuses to open a folder as a file with "access denied"; it is
// told as on POSIX systems, "Is a directory".
int openFailureErrno(const std::wstring& widePath) {
    const int error = lastErrno();
    if (error != EACCES) return error;
    const DWORD attributes = attributesOf(widePath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : error;
}

// Windows refuses to open a read-only file for writing; Wine run by root
// opens it anyway, since root passes every permission check of the host.
bool isReadOnly(HANDLE file) {
    FILE_BASIC_INFO info{};
    return GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Opens path with writing refused to others where it can, else shared
// (told through `shared`); on failure GetLastError() tells why. A file held
// with writing refused is tried again: the first tries only yield the
// processor, later ones sleep a millisecond. Whether a writer that lets
// others write holds the file is asked at the first try and every eighth.
HANDLE openAlone(const std::wstring& path, DWORD access, DWORD creation, bool& shared) {
    const ULONGLONG deadline = GetTickCount64() + kTurnWaitMs;
    for (unsigned tries = 0;; ++tries) {
        for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
            if (share != FILE_SHARE_READ && tries % 8 != 0) continue;
            const HANDLE file =
                CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) {
                shared = share != FILE_SHARE_READ;
                return file;
            }
        }
        if (GetTickCount64() >= deadline) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(tries < 16 ? 0 : 1);
    }
}

OVERLAPPED lastPossibleByte() {
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFE;
    place.OffsetHigh = 0x7FFFFFFF;
    return place;
}

// While appending to a file shared with other writers: one program at a time.
class SharedAppendLock {
public:
    explicit SharedAppendLock(HANDLE file) : file_(file) {
        OVERLAPPED place = lastPossibleByte();
        LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place);
    }
    ~SharedAppendLock() {
        OVERLAPPED place = lastPossibleByte();
        UnlockFileEx(file_, 0, 1, 0, &place);
    }
    SharedAppendLock(const SharedAppendLock&) = delete;
    SharedAppendLock& operator=(const SharedAppendLock&) = delete;

private:
    HANDLE file_;
};

// Takes the bytes of a failed append back off the end of the file, through
// the handle that appended them.
void cutBack(HANDLE file, std::size_t appended) {
    LARGE_INTEGER size{};
    if (appended == 0 || !GetFileSizeEx(file, &size) || size.QuadPart < static_cast<LONGLONG>(appended)) return;
    LARGE_INTEGER before{};
    before.QuadPart = size.QuadPart - static_cast<LONGLONG>(appended);
    if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}

// Writes at the end of the file: held alone, at the file pointer, which
// stays at the end; shared, at the end as it stands at each write.
bool writeAtEnd(HANDLE file, bool shared, const char* bytes, DWORD size, DWORD& wrote) {
    if (!shared) return WriteFile(file, bytes, size, &wrote, nullptr) != 0;
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFF;
    end.OffsetHigh = 0xFFFFFFFF;
    return WriteFile(file, bytes, size, &wrote, &end) != 0;
}

}  // namespace

FileResult<AppendingFile> AppendingFile::open(const std::string& path) {
    const std::wstring widePath = widen(path);
    bool shared = false;
    Handle file(openAlone(widePath, kAppendAccess, OPEN_ALWAYS, shared));
    if (!file.valid()) return FileError{systemMessage(openFailureErrno(widePath)), true};
    if (isReadOnly(file.get())) return FileError{systemMessage(EACCES), true};
    const bool onDisk = GetFileType(file.get()) == FILE_TYPE_DISK;
    if (onDisk && !shared && !SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END)) {
        return lastOpeningError();
    }
    return AppendingFile(storedHandle(file.release()), shared);
}

FileStatus AppendingFile::append(std::string_view data) {
    const HANDLE file = handleOf(handle_);
    std::optional<SharedAppendLock> alone;
    if (sharedWithWriters_) alone.emplace(file);
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t left = data.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!writeAtEnd(file, sharedWithWriters_, data.data() + done, chunk, wrote) || wrote == 0) {
            const int error = wrote == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC : lastErrno();
            cutBack(file, done);  // nothing followed these bytes: no one else writes meanwhile
            return errorOf(error);
        }
        done += wrote;
    }
    return {};
}

// No other program can move or delete the file while it is held (the run
// lets no one delete it), but a path can come to name another file.
bool AppendingFile::stillAt(const std::string& path) const {
    if (GetFileType(handleOf(handle_)) != FILE_TYPE_DISK) return true;  // a device stays what it is
    std::uint64_t heldVolume = 0, heldIndex = 0, namedVolume = 0, namedIndex = 0;
    const Handle named(openToLookAt(widen(path)));
    return named.valid() && identityOf(handleOf(handle_), heldVolume, heldIndex) &&
           identityOf(named.get(), namedVolume, namedIndex) && heldVolume == namedVolume && heldIndex == namedIndex;
}

// Opening the file as an append does tells what its access list allows;
// opening writes nothing.
FileStatus checkAppendTarget(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = attributesOf(widePath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return native::checkNewAppendTarget(path);
        return errorOf(errnoOf(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return errorOf(EISDIR);
    if (attributes & FILE_ATTRIBUTE_READONLY) return errorOf(EACCES);
    bool shared = false;
    const Handle file(openAlone(widePath, kAppendAccess, OPEN_EXISTING, shared));
    if (!file.valid()) return errorOf(openFailureErrno(widePath));
    return {};
}

// Looked at with writing refused to others, so that no record is half
// written there.
bool endsInsideALine(const std::string& path) {
    bool shared = false;
    const Handle file(openAlone(widen(path), kAppendAccess | FILE_READ_DATA, OPEN_EXISTING, shared));
    LARGE_INTEGER size{};
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) ||
        size.QuadPart == 0) {
        return false;
    }
    std::optional<SharedAppendLock> alone;
    if (shared) alone.emplace(file.get());
    const LONGLONG from = size.QuadPart >= 3 ? size.QuadPart - 3 : 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    char last[3] = {0, 0, 0};
    DWORD got = 0;
    if (!ReadFile(file.get(), last, static_cast<DWORD>(size.QuadPart - from), &got, &at) || got == 0) return false;
    return lastLineIsOpen(static_cast<std::uint64_t>(size.QuadPart), std::string_view(last, got));
}

}  // namespace quendra::platform
