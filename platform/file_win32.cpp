// The Windows side of the platform layer: UTF-8 paths become UTF-16 and go
// to the wide calls, so any path works whatever the active code page.

#include "platform/file.h"

#include <windows.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/wide_text.h"

namespace quendra::platform {

namespace {

// The errno value closest to a Windows error, so that both platforms
// describe a failure in the same words.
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

int lastErrno() {
    return errnoOf(GetLastError());
}

// The same words as on POSIX systems ("No such file or directory").
std::string systemMessage(int errorNumber) {
    return std::strerror(errorNumber);
}

class Handle {
public:
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() noexcept {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        const DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        DWORD wrote = 0;
        if (!WriteFile(file, text.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
        text.remove_prefix(wrote);
    }
    return true;
}

// Takes the bytes of a failed append back off the end of the file. The
// appending handle may not shorten the file, so a second one does.
void cutBack(const std::wstring& path, std::size_t appended) {
    if (appended == 0) return;
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart < static_cast<LONGLONG>(appended)) return;
    LARGE_INTEGER before{};
    before.QuadPart = size.QuadPart - static_cast<LONGLONG>(appended);
    if (SetFilePointerEx(file.get(), before, nullptr, FILE_BEGIN)) SetEndOfFile(file.get());
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring nameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// A name no other call, thread or process uses at the same moment.
std::wstring uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    swprintf(suffix, 64, L".%lx.%llx.%x", GetCurrentProcessId(), static_cast<unsigned long long>(GetTickCount64()),
             counter++);
    return suffix;
}

// Creates a new file beside the target under a name no one else uses,
// and tells that name through `path`.
HANDLE createBeside(const std::wstring& target, DWORD attributes, std::wstring& path) {
    constexpr std::size_t kKeptNameLength = 64;
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = directoryOf(target) + L"." + nameOf(target).substr(0, kKeptNameLength) + uniqueSuffix();
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// A new file beside the target, deleted again unless it was moved over it.
class TemporaryFile {
public:
    TemporaryFile(const std::wstring& target, DWORD attributes) : file_(createBeside(target, attributes, path_)) {}
    ~TemporaryFile() {
        if (file_.valid()) file_.close();
        if (created_ && !moved_) DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const noexcept { return created_; }
    bool writeFlushed(std::string_view text) {
        return writeAll(file_.get(), text) && FlushFileBuffers(file_.get()) && file_.close();
    }

    // A move, not ReplaceFileW: when the target cannot be replaced (another
    // program holds it open), ReplaceFileW may leave files of its own behind
    // (Wine does), while a failed move leaves only ours, which goes.
    bool moveOver(const std::wstring& target) {
        moved_ = MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        return moved_;
    }

private:
    std::wstring path_;
    Handle file_;
    bool created_ = file_.valid();
    bool moved_ = false;
};

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD attributesToKeep(DWORD original) {
    const DWORD kept = original & kKeptAttributes;
    return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

bool writeInPlace(const std::wstring& path, std::string_view text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    return file.valid() && writeAll(file.get(), text) && file.close();
}

// The move needs only a writable folder; the file's own permission decides
// whether it may be changed.
bool mayWrite(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.valid();
}

bool replaceAtomically(const std::wstring& target, DWORD originalAttributes, std::string_view text) {
    TemporaryFile temporary(target, attributesToKeep(originalAttributes));
    return temporary.created() && temporary.writeFlushed(text) && temporary.moveOver(target);
}

// Windows refuses to open a read-only file for writing; Wine run by root
// opens it anyway, since root passes every permission check of the host.
bool isReadOnly(HANDLE file) {
    FILE_BASIC_INFO info{};
    return GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

SequentialFile::SequentialFile(const std::string& path)
    : handle_(_wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)) {
    if (handle_ < 0) throw FileError{systemMessage(errno)};
}

SequentialFile::~SequentialFile() {
    _close(static_cast<int>(handle_));
}

std::size_t SequentialFile::read(char* buffer, std::size_t size) {
    const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int got = _read(static_cast<int>(handle_), buffer, count);
    if (got < 0) throw FileError{systemMessage(errno)};
    return static_cast<std::size_t>(got);
}

// Appends through a handle that may only append, so every write lands at
// the end of the file whatever else writes to it.
namespace {

// Windows refuses to open a folder as a file with "access denied"; it is
// told as on POSIX systems, "Is a directory".
int openFailureErrno(const std::wstring& widePath) {
    const int error = lastErrno();
    if (error != EACCES) return error;
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : error;
}

}  // namespace

std::optional<AppendFailure> appendWhole(const std::string& path, std::string_view data) {
    const std::wstring widePath = widen(path);
    Handle file(CreateFileW(widePath.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return AppendFailure{AppendStep::Open, systemMessage(openFailureErrno(widePath))};
    if (isReadOnly(file.get())) return AppendFailure{AppendStep::Open, systemMessage(EACCES)};

    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t left = data.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!WriteFile(file.get(), data.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            const int error = wrote == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC : lastErrno();
            file.close();
            cutBack(widePath, done);
            return AppendFailure{AppendStep::Write, systemMessage(error)};
        }
        done += wrote;
    }
    if (!file.close()) {
        const int error = lastErrno();
        cutBack(widePath, done);
        return AppendFailure{AppendStep::Write, systemMessage(error)};
    }
    return std::nullopt;
}

// Opening the file for appending, as appendWhole does, tells what its
// access list allows; opening writes nothing.
std::optional<std::string> appendTargetProblem(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        return systemMessage(errnoOf(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return systemMessage(EISDIR);
    if (attributes & FILE_ATTRIBUTE_READONLY) return systemMessage(EACCES);
    Handle file(CreateFileW(widePath.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return systemMessage(openFailureErrno(widePath));
    return std::nullopt;
}

bool endsInsideALine(const std::string& path) {
    Handle file(CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) ||
        size.QuadPart == 0) {
        return false;
    }
    LARGE_INTEGER lastByte{};
    lastByte.QuadPart = size.QuadPart - 1;
    char last = 0;
    DWORD got = 0;
    if (!SetFilePointerEx(file.get(), lastByte, nullptr, FILE_BEGIN) ||
        !ReadFile(file.get(), &last, 1, &got, nullptr) || got != 1) {
        return false;
    }
    return last != '\r' && last != '\n';
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::string> sourceFileProblem(const std::string& path) {
    const std::wstring widePath = widen(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data)) return systemMessage(lastErrno());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "is a directory";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return "is not a regular file";
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return "is empty";
    const int fd = _wopen(widePath.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return systemMessage(errno);
    _close(fd);
    return std::nullopt;
}

namespace {

// Windows decides who may write a folder by its access list, which only
// trying tells: a hidden file is created and deleted at once. The errno
// value of the refusal, or 0.
int folderWriteRefusal(const std::string& dir) {
    const std::wstring prefix = widen(joinPath(dir, ".quendra-write-check"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = prefix + uniqueSuffix();
        Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (file.valid()) {
            file.close();
            DeleteFileW(probe.c_str());
            return 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return lastErrno();
    }
    return EEXIST;
}

}  // namespace

std::optional<std::string> writableDirectoryProblem(const std::string& dir) {
    const DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return systemMessage(lastErrno());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is not a directory";
    if (const int refusal = folderWriteRefusal(dir)) return "is not writable: " + systemMessage(refusal);
    return std::nullopt;
}

std::optional<std::string> directoryCreationProblem(const std::string& dir) {
    DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::nullopt : std::optional<std::string>("is not a directory");
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return systemMessage(errnoOf(error));
    const std::size_t separator = dir.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0) return systemMessage(ENOENT);
    const std::string parent = dir.substr(0, separator);
    attributes = GetFileAttributesW(widen(parent).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return directoryCreationProblem(parent);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemMessage(ENOTDIR);
    if (const int refusal = folderWriteRefusal(parent)) return systemMessage(refusal);
    return std::nullopt;
}

std::optional<std::string> makePrivateDirectory(const std::string& dir) {
    const std::wstring folder = widen(dir);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return std::nullopt;
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::size_t separator = dir.find_last_of("\\/");
        if (separator == std::string::npos || separator == 0) return systemMessage(ENOENT);
        if (auto problem = makePrivateDirectory(dir.substr(0, separator))) return problem;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return std::nullopt;
        error = GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
        return "is not a directory";
    }
    return systemMessage(errnoOf(error));
}

std::optional<std::string> homeDirectory() {
    return environmentValue("USERPROFILE");
}

// %LOCALAPPDATA% lies in the user's own profile, which only the user (and
// the administrators) may enter.
std::optional<std::string> userDataDirectory() {
    if (auto local = environmentValue("LOCALAPPDATA")) return joinPath(*local, "Quendra");
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return std::nullopt;
    }
    return joinPath(narrow(folder), "Quendra");
}

bool readWholeCreating(const std::string& filename, std::string& text) {
    Handle file(CreateFileW(widen(filename).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart > LONG_MAX) return false;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), content.data() + got, static_cast<DWORD>(content.size() - got), &read, nullptr)) {
            return false;
        }
        if (read == 0) break;
        got += read;
    }
    content.resize(got);
    text = std::move(content);
    return true;
}

bool rewriteWhole(const std::string& filename, std::string_view text) {
    const std::wstring target = widen(filename);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return GetLastError() == ERROR_FILE_NOT_FOUND && writeInPlace(target, text);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    return mayWrite(target) && replaceAtomically(target, attributes, text);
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

// Either separator ends dir: Windows takes "/" as well as "\".
std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != kPathSeparator && path.back() != '/') path += kPathSeparator;
    path += name;
    return path;
}

}  // namespace quendra::platform
