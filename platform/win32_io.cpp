// What the Windows twins of the platform layer share (win32_io.h).

#include "platform/win32_io.h"

#include <cerrno>

namespace quendra::platform::win32 {

// Maps a Windows error code to the nearest errno value so that failures can be reported the same
// way as on POSIX. Sharing and lock violations count as EACCES, and any code not listed becomes
// EIO.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_SUCCESS:
            return 0;
        default:
            return EIO;
    }
}

bool writeAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        // WriteFile takes a DWORD count, so at most 2^30 bytes go per call: 3 GiB goes as three 1
        // GiB writes, and a short write loops on what is left.
        const DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        DWORD wrote = 0;
        if (!WriteFile(file, text.data(), chunk, &wrote, nullptr)) return false;
        if (wrote == 0) {
            SetLastError(ERROR_DISK_FULL);  // a write that took nothing has set no error
            return false;
        }
        text.remove_prefix(wrote);
    }
    return true;
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    // The trailing separator is kept so that a name can be appended directly: "C:\a\b.txt" gives
    // "C:\a\", and a bare name gives an empty string.
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring folderOf(const std::wstring& path) {
    std::wstring folder = directoryOf(path);
    if (folder.empty()) return L".";
    // The separator is dropped except at a root: "C:\x" gives "C:\", "\x" gives "\", and "C:\a\x"
    // gives "C:\a".
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == L':');
    if (!root) folder.pop_back();
    return folder;
}

std::wstring nameOf(const std::wstring& path) {
    // A colon also ends the folder part, so "C:name" gives "name".
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

HANDLE openToLookAt(const std::wstring& path, DWORD flags) {
    // Backup semantics let folders open too, and full sharing keeps this look from blocking other
    // programs' handles.
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// GetFileAttributesExW tells of a link itself; the handle of an opened
// link is the file it leads to.
bool attributeDataOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // Only a reparse point is opened and followed; its target's attributes and size replace the
    // link's own, and the times stay as the link reported them.
    const Handle file(openToLookAt(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return false;
    data.dwFileAttributes = info.dwFileAttributes;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
    return true;
}

DWORD attributesOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return attributeDataOf(path, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool identityOf(HANDLE file, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    // The two halves combine into one 64-bit file index.
    index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

FileStatus mayOpen(const std::wstring& path, DWORD access) {
    Handle file(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    // A sharing violation still counts as allowed: the user has the right, and another program
    // merely holds the file now.
    if (!file.valid() && GetLastError() != ERROR_SHARING_VIOLATION) return lastOpeningError();
    return {};
}

}  // namespace quendra::platform::win32
