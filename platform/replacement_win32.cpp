// Files the program makes for itself on Windows: scratch files, which the
// system deletes when their handle closes (also when the program is
// killed), and new versions of a file put in its place by a move. A new
// version is marked for deletion while it is written, so that a killed
// program leaves nothing; only in the moment between taking that mark off
// and the move can a killed program leave it, under a hidden name that
// removeAbandonedScratchFiles takes away.

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

// Hidden names beside a file: ".us.dat.<process>.<n>", the file's name cut
// to this many characters so that any name fits.
constexpr std::size_t kKeptNameLength = 64;

std::wstring hiddenPrefix(const std::wstring& path) {
    return L"." + nameOf(path).substr(0, kKeptNameLength) + L".";
}

// Creates a new file beside path under a hidden name no one else uses, and
// tells that name through `created`.
HANDLE createHidden(const std::wstring& path, DWORD access, DWORD attributes, DWORD flags, std::wstring& created) {
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[48];
        swprintf(suffix, 48, L"%lu.%u", GetCurrentProcessId(), made++);
        created = directoryOf(path) + hiddenPrefix(path) + suffix;
        const HANDLE file = CreateFileW(created.c_str(), access, 0, nullptr, CREATE_NEW, attributes | flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Whether the system deletes the file when its last handle closes.
bool markForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD attributesToKeep(DWORD original) {
    const DWORD kept = original & kKeptAttributes;
    return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

// The process number in a hidden name's suffix ("<process>.<n>"), or 0.
DWORD processOf(const std::wstring& suffix) {
    unsigned long process = 0;
    unsigned number = 0;
    wchar_t end = 0;
    if (swscanf(suffix.c_str(), L"%lu.%u%lc", &process, &number, &end) != 2) return 0;
    return static_cast<DWORD>(process);
}

bool processIsGone(DWORD process) {
    const HANDLE running = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (running == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(running, &code) && code != STILL_ACTIVE;
    CloseHandle(running);
    return ended;
}

// Whether another program holds the file open in a way that keeps it from
// being replaced (without letting others delete it), as readers do.
bool heldOpenByAnother(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

// Why the user may not put a new file in the place of the one at path,
// which has these attributes, or nothing. The move needs only a writable
// folder; the file's own permission decides whether it may be changed.
std::optional<FileError> existingFileRefusal(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return errorOf(EISDIR);
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileError{kNotARegularFile};
    if (attributes & FILE_ATTRIBUTE_READONLY) return errorOf(EACCES);
    if (FileStatus writable = mayOpen(path, GENERIC_WRITE); !writable) return writable.error();
    return std::nullopt;
}

}  // namespace

FileResult<ScratchFile> ScratchFile::createBeside(const std::string& path) {
    std::wstring created;
    const HANDLE file =
        createHidden(widen(path), GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY,
                     FILE_FLAG_DELETE_ON_CLOSE, created);
    if (file == INVALID_HANDLE_VALUE) return lastOpeningError();
    return ScratchFile(storedHandle(file));
}

FileResult<FileReplacement> FileReplacement::begin(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    if (!followed) return followed.error();
    const std::wstring target = widen(followed.value());
    const DWORD attributes = attributesOf(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
    if (exists) {
        if (std::optional<FileError> refusal = existingFileRefusal(target, attributes)) return *std::move(refusal);
    }
    std::wstring temporary;
    Handle file(createHidden(target, GENERIC_WRITE | DELETE,
                             exists ? attributesToKeep(attributes) : DWORD{FILE_ATTRIBUTE_NORMAL}, 0, temporary));
    if (!file.valid()) return lastOpeningError();
    if (!markForDeletion(file.get(), true)) {
        const FileError error = lastError();
        file.close();
        DeleteFileW(temporary.c_str());
        return error;
    }
    return FileReplacement(followed.value(), narrow(temporary), storedHandle(file.release()));
}

namespace native {

FileStatus keepWhenClosed(std::intptr_t file, const std::string&, std::string&) {
    if (!markForDeletion(handleOf(file), false)) return lastError();
    return {};
}

// A move, not ReplaceFileW: when the target cannot be replaced (another
// program holds it open), ReplaceFileW may leave files of its own behind
// (Wine does), while a failed move leaves only ours, which goes.
//
// A file just closed can refuse the move for a moment (a virus scanner
// looking at it, or the system still letting go of its last handle), so
// a refused move is tried again for up to about a second.
FileStatus moveOver(const std::string& temporary, const std::string& target) {
    const std::wstring wideTarget = widen(target);
    const std::wstring wideTemporary = widen(temporary);
    for (int tries = 0;; ++tries) {
        if (MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 50) break;
        Sleep(20);
    }
    const FileError refusal = lastError();
    return heldOpenByAnother(wideTarget) ? FileError{"another program has it open"} : refusal;
}

void removeQuietly(const std::string& path) noexcept {
    DeleteFileW(widen(path).c_str());
}

FileResult<bool> replaceableFile(const std::string& target) {
    const std::wstring wideTarget = widen(target);
    const DWORD attributes = attributesOf(wideTarget);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        return errorOf(errnoOf(error));
    }
    if (std::optional<FileError> refusal = existingFileRefusal(wideTarget, attributes)) return *std::move(refusal);
    // Read whole, then put anew in its place: the user must be able to do both.
    if (FileStatus readable = mayOpen(wideTarget, GENERIC_READ); !readable) return readable.error();
    return true;
}

}  // namespace native

void removeAbandonedScratchFiles(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    const std::wstring target = widen(followed ? followed.value() : path);
    const std::wstring folder = directoryOf(target);
    const std::wstring prefix = hiddenPrefix(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const DWORD process = processOf(name.substr(prefix.size()));
        if (process == 0 || process == GetCurrentProcessId() || !processIsGone(process)) continue;
        DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace quendra::platform
