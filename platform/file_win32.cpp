// The Windows side of the platform layer: UTF-8 paths become UTF-16 and go
// to the wide calls, so any path works whatever the active code page. What
// a file is, reads, folders and the user's places live here; appending
// (append_win32.cpp), files made anew (replacement_win32.cpp) and the folder
// lock (folder_lock_win32.cpp) have files of their own.

#include <windows.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/file.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

namespace win32 {

// Turns a Windows error code into the errno value that `systemMessage` and `errorOf` take, so both
// platforms report the same way. Sharing and lock violations become EACCES, so a file held open by
// another program reads as "permission denied". Any code not listed becomes EIO.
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
        // WriteFile takes a DWORD count, so each call is capped at 1 GiB: 3 GiB of text takes at
        // least three calls. A zero-byte write counts as failure so the loop cannot spin forever.
        const DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        DWORD wrote = 0;
        if (!WriteFile(file, text.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
        text.remove_prefix(wrote);
    }
    return true;
}

// Keeps the trailing separator: "C:\a\b.txt" gives "C:\a\". A bare name gives an empty string.
std::wstring directoryOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring nameOf(const std::wstring& path) {
    // ':' also ends the folder part, so a drive-relative "C:file" gives "file".
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The volume serial number and the 64-bit file index, joined from its two 32-bit halves, together
// identify a file however it was named.
bool identityOf(HANDLE file, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The move needs only a writable folder; the file's own permission decides
// whether it may be changed.
FileStatus mayWrite(const std::wstring& path) {
    // OPEN_EXISTING with GENERIC_WRITE only asks for write access; it neither creates nor
    // truncates the file. Sharing everything keeps the check from locking out other openers while
    // it holds the handle.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return lastOpeningError();
    return {};
}

}  // namespace win32

using namespace win32;

namespace {

// A name no other call, thread or process uses at the same moment.
std::wstring uniqueSuffix() {
    // The atomic counter separates calls within one process that fall in the same tick. Process id
    // 0x1a4, tick 0x5f3 and count 0 give ".1a4.5f3.0".
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    swprintf(suffix, 64, L".%lx.%llx.%x", GetCurrentProcessId(), static_cast<unsigned long long>(GetTickCount64()),
             counter++);
    return suffix;
}

FileStatus writeInPlace(const std::wstring& path, std::string_view text) {
    // CREATE_ALWAYS makes the file or truncates an existing one. FILE_SHARE_READ lets readers in
    // during the write but no other writer.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return lastOpeningError();
    if (!writeAll(file.get(), text) || !file.close()) return lastError();
    return {};
}

// The final path of an open file, without the "\\?\" the system puts before it.
std::optional<std::wstring> finalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // On success the call returns the length without the terminator, which is below the buffer
        // size. When the buffer is too small it returns the size needed, so the string grows to it
        // and the call is retried.
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    // "\\?\UNC\server\share" loses its first seven characters, giving "\server\share", and one
    // backslash is put back to make "\\server\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    // _O_BINARY stops CR-LF translation. _O_NOINHERIT keeps child processes from getting the
    // descriptor.
    const int fd = _wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return FileError{systemMessage(errno), true};
    return SequentialFile(fd);
}

// The moved-from object is left with -1, so its destructor closes nothing.
SequentialFile::SequentialFile(SequentialFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SequentialFile::~SequentialFile() {
    if (handle_ >= 0) _close(static_cast<int>(handle_));
}

FileResult<std::size_t> SequentialFile::read(char* buffer, std::size_t size) {
    // _read takes an int-sized count, so a larger request is cut to INT_MAX bytes and returns a
    // short count. Callers must loop.
    const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int got = _read(static_cast<int>(handle_), buffer, count);
    if (got < 0) return errorOf(errno);
    return static_cast<std::size_t>(got);
}

bool isDirectory(const std::string& path) {
    // Any failure, a missing path or one that cannot be queried, answers false.
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileResult<std::uint64_t> regularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return lastError();
    // Directories and devices are refused; every other entry reports its size joined from the high
    // and low 32-bit halves.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        return FileError{"is not a regular file"};
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

FileStatus checkSource(const std::string& path) {
    const std::wstring widePath = widen(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data)) return lastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileError{"is a directory"};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return FileError{"is not a regular file"};
    // An empty file is refused before opening. The open then only proves the file can be read, and
    // is closed at once.
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return FileError{"is empty"};
    const int fd = _wopen(widePath.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return errorOf(errno);
    _close(fd);
    return {};
}

namespace {

// Windows decides who may write a folder by its access list, which only
// trying tells: a hidden file is created and deleted at once. The errno
// value of the refusal, or 0.
int folderWriteRefusal(const std::string& dir) {
    const std::wstring prefix = widen(joinPath(dir, ".quendra-write-check"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = prefix + uniqueSuffix();
        // CREATE_NEW fails instead of opening a file that happens to bear the probe's name. Share
        // mode 0 means the handle must be closed before DeleteFileW can remove the file.
        Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (file.valid()) {
            file.close();
            DeleteFileW(probe.c_str());
            return 0;
        }
        // Only a name clash tries again with a fresh suffix; any other failure is the answer.
        // After 16 clashes in a row the answer is EEXIST.
        if (GetLastError() != ERROR_FILE_EXISTS) return lastErrno();
    }
    return EEXIST;
}

}  // namespace

FileStatus checkWritableDirectory(const std::string& dir) {
    const DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileError{"is not a directory"};
    // The attribute check alone cannot show write permission, so the folder is probed by making a
    // file in it.
    if (const int refusal = folderWriteRefusal(dir)) return FileError{"is not writable: " + systemMessage(refusal)};
    return {};
}

FileStatus checkDirectoryCreation(const std::string& dir) {
    // The path is checked, then its parent. A missing parent is checked again, from its own path,
    // one level further up. With "C:\a\b\c" where only "C:\a" exists, the call for "c" passes to
    // "C:\a\b", which finds "C:\a" and probes it.
    DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return FileError{"is not a directory"};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return errorOf(errnoOf(error));
    const std::size_t separator = dir.find_last_of("\\/");
    // A path with no separator, or only a leading one, is answered with ENOENT and not looked at
    // further.
    if (separator == std::string::npos || separator == 0) return errorOf(ENOENT);
    const std::string parent = dir.substr(0, separator);
    attributes = GetFileAttributesW(widen(parent).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return checkDirectoryCreation(parent);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return errorOf(ENOTDIR);
    if (const int refusal = folderWriteRefusal(parent)) return errorOf(refusal);
    return {};
}

FileStatus makePrivateDirectory(const std::string& dir) {
    const std::wstring folder = widen(dir);
    // With no security attributes given, the folder gets the default security of where it is made.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    // ERROR_PATH_NOT_FOUND means a folder above is missing, so the parents are made first,
    // recursively, and the folder is tried once more.
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::size_t separator = dir.find_last_of("\\/");
        if (separator == std::string::npos || separator == 0) return errorOf(ENOENT);
        if (FileStatus parent = makePrivateDirectory(dir.substr(0, separator)); !parent) return parent;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
        error = GetLastError();
    }
    // Another process may have made the folder meanwhile, which counts as success if it is a
    // folder.
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
        return FileError{"is not a directory"};
    }
    return errorOf(errnoOf(error));
}

FileResult<std::string> homeDirectory() {
    // An empty USERPROFILE is treated as unset by `environmentValue`.
    if (auto profile = environmentValue("USERPROFILE")) return std::move(*profile);
    return FileError{"USERPROFILE is not set"};
}

// %LOCALAPPDATA% lies in the user's own profile, which only the user (and
// the administrators) may enter.
FileResult<std::string> userDataDirectory() {
    if (auto local = environmentValue("LOCALAPPDATA")) return joinPath(*local, "Quendra");
    wchar_t folder[MAX_PATH];
    // The buffer holds MAX_PATH characters, as SHGetFolderPathW requires.
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return FileError{"LOCALAPPDATA is not set, and Windows names no local application data folder"};
    }
    return joinPath(narrow(folder), "Quendra");
}

// Windows follows a link where it opens the file: the file an existing
// link leads to is asked of the system; a link whose file is missing is
// taken as it is.
FileResult<std::string> followLinks(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    // GetFileAttributesW reports a link's own attributes, so only a reparse point needs resolving.
    // A missing path is returned unchanged.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    // FILE_FLAG_BACKUP_SEMANTICS lets a link to a folder be opened too. FILE_READ_ATTRIBUTES asks
    // for no access to the contents. Opening follows the link, so a failure here, such as a
    // missing target, leaves the path as given.
    const Handle file(CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return path;
    const std::optional<std::wstring> finalPath = finalPathOf(file.get());
    return finalPath ? narrow(*finalPath) : path;
}

FileStatus checkReplaceTarget(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    if (!followed) return followed.error();
    const std::string prefix = followed.value() == path ? "" : "links to " + followed.value() + ": ";
    const std::wstring target = widen(followed.value());
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing target returns at once, before any permission or folder check.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return FileError{prefix + systemMessage(errnoOf(error))};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileError{prefix + systemMessage(EISDIR)};
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileError{prefix + kNotARegularFile};
    // The read-only attribute refuses the file before any open is tried.
    if (attributes & FILE_ATTRIBUTE_READONLY) return FileError{prefix + systemMessage(EACCES)};
    // Read whole, then put anew in its place: the user must be able to do both.
    const Handle readable(CreateFileW(target.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!readable.valid()) return FileError{prefix + systemMessage(lastErrno())};
    if (FileStatus writable = mayWrite(target); !writable) return FileError{prefix + writable.error().message};
    const std::string folder = narrow(directoryOf(target));
    // The folder probe needs a writable folder as well as a writable file. A bare name, with no
    // folder part, is probed in the current folder.
    if (const int refusal = folderWriteRefusal(folder.empty() ? "." : folder)) {
        return FileError{prefix + "no new file can be made in " + folder + ": " + systemMessage(refusal)};
    }
    return {};
}

FileResult<std::string> readWholeCreating(const std::string& filename) {
    // OPEN_ALWAYS creates a missing file, so the first read of a new settings file returns an
    // empty string.
    Handle file(CreateFileW(widen(filename).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return FileError{systemMessage(lastErrno()), true};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastError();
    // Files over LONG_MAX bytes fail with EFBIG. Since long is 32 bits on Windows, that limit is
    // 2147483647, and every later DWORD count fits.
    if (size.QuadPart > LONG_MAX) return errorOf(EFBIG);
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), content.data() + got, static_cast<DWORD>(content.size() - got), &read, nullptr)) {
            return lastError();
        }
        // A file that shrank since its size was taken ends the loop early, and the string is
        // trimmed to the bytes actually read.
        if (read == 0) break;
        got += read;
    }
    content.resize(got);
    return content;
}

FileStatus rewriteWhole(const std::string& filename, std::string_view text) {
    const std::wstring target = widen(filename);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only ERROR_FILE_NOT_FOUND leads to a fresh write. ERROR_PATH_NOT_FOUND, for a missing
        // folder, is returned as an error.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
        return writeInPlace(target, text);
    }
    // Any entry that exists goes to FileReplacement, which is given the name as passed in.
    return FileReplacement::replaceWith(filename, text);
}

FileResult<FileStamp> stampOf(const std::string& path) {
    Handle file(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A missing file or folder gives a default-constructed stamp instead of an error.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStamp{};
        return errorOf(errnoOf(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return lastError();
    FILE_BASIC_INFO times{};
    // LastWriteTime and ChangeTime count 100-nanosecond intervals, unlike the nanoseconds in the
    // POSIX stamp.
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) return lastError();
    const auto joined = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return FileStamp{true,
                     info.dwVolumeSerialNumber,
                     joined(info.nFileIndexHigh, info.nFileIndexLow),
                     joined(info.nFileSizeHigh, info.nFileSizeLow),
                     times.LastWriteTime.QuadPart,
                     times.ChangeTime.QuadPart};
}

std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        // A length equal to the buffer size means the name was cut off. The buffer then doubles,
        // 260 to 520 characters, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return ".";
    // "C:\program.exe" lives in "C:\", which keeps its separator.
    const bool driveRoot = separator == 2 && path[1] == L':';
    return narrow(path.substr(0, driveRoot ? separator + 1 : separator));
}

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideName = widen(name);
    // A call with no buffer returns the size needed including the terminator. An empty variable
    // gives 1, so both empty and unset come back as nothing.
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    // A result as large as the buffer means the variable grew between the two calls, which is also
    // treated as unset.
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return narrow(value);
}

}  // namespace quendra::platform
