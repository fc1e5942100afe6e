// Folders and paths on Windows: links, directories, the folders a new
// file needs, and the user's places.

#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

// A name no other call, thread or process uses at the same moment.
std::wstring uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    swprintf(suffix, 64, L".%lx.%llx.%x", GetCurrentProcessId(), static_cast<unsigned long long>(GetTickCount64()),
             counter++);
    return suffix;
}

// The final path of an open file, without the "\\?\" the system puts before it.
std::optional<std::wstring> finalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// The most reparse points the system follows in one path.
constexpr int kMostLinks = 63;

// The start of a reparse point's data (REPARSE_DATA_BUFFER): its tag and
// where in its path buffer the two names of its target lie, in bytes. A
// symbolic link's buffer follows a flags field; a junction's, the names.
struct ReparseHeader {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
};
constexpr std::size_t kLinkFlagsSize = sizeof(ULONG);

// The path the symbolic link or junction at link names, a relative one
// taken from the link's own folder; nothing for a path that is neither.
std::optional<std::wstring> linkTarget(const std::wstring& link) {
    const Handle file(openToLookAt(link, FILE_FLAG_OPEN_REPARSE_POINT));
    alignas(ULONG) unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (!file.valid() ||
        !DeviceIoControl(file.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got, nullptr)) {
        return std::nullopt;
    }
    ReparseHeader header{};
    if (got < sizeof header) return std::nullopt;
    std::memcpy(&header, data, sizeof header);
    const bool symbolic = header.tag == IO_REPARSE_TAG_SYMLINK;
    if (!symbolic && header.tag != IO_REPARSE_TAG_MOUNT_POINT) return std::nullopt;
    ULONG flags = 0;
    if (symbolic && got >= sizeof header + kLinkFlagsSize) std::memcpy(&flags, data + sizeof header, sizeof flags);
    const std::size_t names = sizeof header + (symbolic ? kLinkFlagsSize : 0);
    const auto name = [&](USHORT offset, USHORT length) {
        if (names + offset + length > got) return std::wstring();
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data + names + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    // The print name is the path as it was given ("C:\data\us.dat"); the
    // substitute name, always there, is the system's ("\??\C:\data\us.dat").
    std::wstring target = name(header.printOffset, header.printLength);
    if (target.empty()) {
        target = name(header.substituteOffset, header.substituteLength);
        if (target.rfind(L"\\??\\UNC\\", 0) == 0) {
            target = L"\\" + target.substr(7);
        } else if (target.rfind(L"\\??\\", 0) == 0) {
            target = target.substr(4);
        }
    }
    if (target.empty()) return std::nullopt;
    if (flags & SYMLINK_FLAG_RELATIVE) return directoryOf(link) + target;
    return target;
}

}  // namespace

namespace win32 {

// The probe is deleted by the system when its handle closes, also when the
// process is ended before it could close it: no kill leaves it behind.
int folderWriteRefusal(const std::string& dir) {
    const std::wstring prefix = widen(joinPath(dir, ".quendra-write-check"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = prefix + uniqueSuffix();
        Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file.valid()) return 0;
        if (GetLastError() != ERROR_FILE_EXISTS) return lastErrno();
    }
    return EEXIST;
}

}  // namespace win32

// Windows keeps no sticky folders: replacing a file asks no more of its
// folder than making one.
std::optional<std::string> native::folderRefusal(const std::string& target, bool) {
    const std::string folder = narrow(folderOf(widen(target)));
    const DWORD attributes = attributesOf(widen(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES) return systemMessage(lastErrno());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemMessage(ENOTDIR);
    if (const int refusal = folderWriteRefusal(folder)) {
        return "no new file can be made in " + folder + ": " + systemMessage(refusal);
    }
    return std::nullopt;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOf(widen(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileStatus checkWritableDirectory(const std::string& dir) {
    const DWORD attributes = attributesOf(widen(dir));
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileError{"is not a directory"};
    if (const int refusal = folderWriteRefusal(dir)) return FileError{"is not writable: " + systemMessage(refusal)};
    return {};
}

FileStatus checkDirectoryCreation(const std::string& dir) {
    DWORD attributes = attributesOf(widen(dir));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return FileError{"is not a directory"};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return errorOf(errnoOf(error));
    const std::size_t separator = dir.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0) return errorOf(ENOENT);
    const std::string parent = dir.substr(0, separator);
    attributes = attributesOf(widen(parent));
    if (attributes == INVALID_FILE_ATTRIBUTES) return checkDirectoryCreation(parent);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return errorOf(ENOTDIR);
    if (const int refusal = folderWriteRefusal(parent)) return errorOf(refusal);
    return {};
}

FileStatus makePrivateDirectory(const std::string& dir) {
    const std::wstring folder = widen(dir);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::size_t separator = dir.find_last_of("\\/");
        if (separator == std::string::npos || separator == 0) return errorOf(ENOENT);
        if (FileStatus parent = makePrivateDirectory(dir.substr(0, separator)); !parent) return parent;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
        error = GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = attributesOf(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
        return FileError{"is not a directory"};
    }
    return errorOf(errnoOf(error));
}

FileResult<std::string> homeDirectory() {
    if (auto profile = environmentValue("USERPROFILE")) return std::move(*profile);
    return FileError{"USERPROFILE is not set"};
}

// %LOCALAPPDATA% lies in the user's own profile, which only the user (and
// the administrators) may enter.
FileResult<std::string> userDataDirectory() {
    if (auto local = environmentValue("LOCALAPPDATA")) return joinPath(*local, "Quendra");
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return FileError{"LOCALAPPDATA is not set, and Windows names no local application data folder"};
    }
    return joinPath(narrow(folder), "Quendra");
}

// Symbolic links and junctions are reparse points. Where the file at the
// end of the links exists, the system follows them all and names it; a
// chain whose file is missing is followed one link at a time, each read
// from the link itself. Other reparse points (files in the cloud, say) are
// files of their own.
FileResult<std::string> followLinks(const std::string& path) {
    std::string followed = path;
    std::wstring current = widen(path);
    for (int links = 0; links <= kMostLinks; ++links) {
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return followed;
        const Handle file(openToLookAt(current));
        if (file.valid()) {
            if (std::optional<std::wstring> finalPath = finalPathOf(file.get())) return narrow(*finalPath);
        }
        std::optional<std::wstring> next = linkTarget(current);
        if (!next) return followed;
        current = std::move(*next);
        followed = narrow(current);
    }
    return FileError{"Too many levels of symbolic links"};
}

std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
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
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return narrow(value);
}

}  // namespace quendra::platform
