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
#include <utility>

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

FileError errorOf(int errorNumber) {
    return FileError{systemMessage(errorNumber)};
}

FileError lastError() {
    return errorOf(lastErrno());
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

// Takes the bytes of a failed append back off the end of the file, through
// the handle that appended them.
void cutBack(HANDLE file, std::size_t appended) {
    LARGE_INTEGER size{};
    if (appended == 0 || !GetFileSizeEx(file, &size) || size.QuadPart < static_cast<LONGLONG>(appended)) return;
    LARGE_INTEGER before{};
    before.QuadPart = size.QuadPart - static_cast<LONGLONG>(appended);
    if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) SetEndOfFile(file);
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
HANDLE createFileBeside(const std::wstring& target, DWORD attributes, std::wstring& path) {
    constexpr std::size_t kKeptNameLength = 64;
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = directoryOf(target) + L"." + nameOf(target).substr(0, kKeptNameLength) + uniqueSuffix();
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// A new file beside the target, deleted again unless it was moved over it.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD attributesToKeep(DWORD original) {
    const DWORD kept = original & kKeptAttributes;
    return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

FileStatus writeInPlace(const std::wstring& path, std::string_view text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return FileError{systemMessage(lastErrno()), true};
    if (!writeAll(file.get(), text) || !file.close()) return lastError();
    return {};
}

// The move needs only a writable folder; the file's own permission decides
// whether it may be changed.
FileStatus mayWrite(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return FileError{systemMessage(lastErrno()), true};
    return {};
}

// Windows refuses to open a read-only file for writing; Wine run by root
// opens it anyway, since root passes every permission check of the host.
bool isReadOnly(HANDLE file) {
    FILE_BASIC_INFO info{};
    return GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    const int fd = _wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return FileError{systemMessage(errno), true};
    return SequentialFile(fd);
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SequentialFile::~SequentialFile() {
    if (handle_ >= 0) _close(static_cast<int>(handle_));
}

FileResult<std::size_t> SequentialFile::read(char* buffer, std::size_t size) {
    const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int got = _read(static_cast<int>(handle_), buffer, count);
    if (got < 0) return errorOf(errno);
    return static_cast<std::size_t>(got);
}

namespace {

// Windows refuses to open a folder as a file with "access denied"; it is
// told as on POSIX systems, "Is a directory".
int openFailureErrno(const std::wstring& widePath) {
    const int error = lastErrno();
    if (error != EACCES) return error;
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : error;
}

// Wine writes an appending handle's data at the size it looked up just
// before, so two programs appending at the same moment write at one
// offset, one record over the other, and a reader may see a record half
// written. So every append, and every look at a region file's last byte,
// takes a turn of its own: the file is opened with a share mode that lets no
// other handle write it meanwhile. Among programs that do so (every copy of
// this one) one turn runs at a time, and the turn adds no call to the Wine
// server.
// (Windows appends each write whole anyway; the turn also keeps together the
// writes of a record longer than one write.)
//
// A file that another program holds open for writing, letting others write
// too, is shared as before, and the turn is then a lock on the last byte a
// file could have, which every copy of this program honours. A file held
// with writing refused (another copy's turn, or a program reading it for a
// moment) is tried again, for up to kTurnWaitMs.
constexpr DWORD kTurnAccess = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
constexpr ULONGLONG kTurnWaitMs = 10000;

class Turn {
public:
    Turn(const std::wstring& path, DWORD access, DWORD creation)
        : file_(open(path, kTurnAccess | access, creation, shared_)) {
        if (file_.valid() && shared_) {
            OVERLAPPED place = lastPossibleByte();
            locked_ = LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != 0;
        }
    }
    ~Turn() { end(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    bool valid() const noexcept { return file_.valid(); }
    HANDLE get() const noexcept { return file_.get(); }

    // Writes at the end of the file. Alone with the file, at the file
    // pointer, set there once; sharing it, at the end as it stands at each
    // write (slower under Wine).
    bool writeAtEnd(const char* bytes, DWORD size, DWORD& wrote) {
        if (shared_) {
            OVERLAPPED end{};
            end.Offset = 0xFFFFFFFF;
            end.OffsetHigh = 0xFFFFFFFF;
            return WriteFile(file_.get(), bytes, size, &wrote, &end) != 0;
        }
        if (!atEnd_) {
            atEnd_ = SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_END) != 0;
            if (!atEnd_) return false;
        }
        return WriteFile(file_.get(), bytes, size, &wrote, nullptr) != 0;
    }

    // Closes the file; false when closing failed.
    bool end() noexcept {
        if (!file_.valid()) return true;
        if (locked_) {
            OVERLAPPED place = lastPossibleByte();
            UnlockFileEx(file_.get(), 0, 1, 0, &place);
            locked_ = false;
        }
        return file_.close();
    }

private:
    // On failure GetLastError() tells why. Another copy's turn lasts as long
    // as one record's write, a fraction of a millisecond for most: the
    // first tries only yield the processor, later ones sleep a millisecond.
    // Whether a writer that lets others write holds the file is asked at
    // the first try and every eighth.
    static HANDLE open(const std::wstring& path, DWORD access, DWORD creation, bool& shared) {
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

    static OVERLAPPED lastPossibleByte() {
        OVERLAPPED place{};
        place.Offset = 0xFFFFFFFE;
        place.OffsetHigh = 0x7FFFFFFF;
        return place;
    }

    bool shared_ = false;
    Handle file_;
    bool locked_ = false;
    bool atEnd_ = false;
};

}  // namespace

FileStatus appendWhole(const std::string& path, std::string_view data) {
    const std::wstring widePath = widen(path);
    Turn turn(widePath, 0, OPEN_ALWAYS);
    if (!turn.valid()) return FileError{systemMessage(openFailureErrno(widePath)), true};
    if (isReadOnly(turn.get())) return FileError{systemMessage(EACCES), true};

    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t left = data.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!turn.writeAtEnd(data.data() + done, chunk, wrote) || wrote == 0) {
            const int error = wrote == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC : lastErrno();
            cutBack(turn.get(), done);  // still in turn: nothing followed these bytes
            turn.end();
            return errorOf(error);
        }
        done += wrote;
    }
    if (!turn.end()) {
        const int error = lastErrno();
        Turn again(widePath, 0, OPEN_EXISTING);
        if (again.valid()) cutBack(again.get(), done);
        return errorOf(error);
    }
    return {};
}

// Opening the file for a turn, as appendWhole does, tells what its access
// list allows; opening writes nothing.
FileStatus checkAppendTarget(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return errorOf(errnoOf(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return errorOf(EISDIR);
    if (attributes & FILE_ATTRIBUTE_READONLY) return errorOf(EACCES);
    const Turn turn(widePath, 0, OPEN_EXISTING);
    if (!turn.valid()) return errorOf(openFailureErrno(widePath));
    return {};
}

// Looked at in a turn of its own, so that no record is half written there.
bool endsInsideALine(const std::string& path) {
    const Turn turn(widen(path), FILE_READ_DATA, OPEN_EXISTING);
    LARGE_INTEGER size{};
    if (!turn.valid() || GetFileType(turn.get()) != FILE_TYPE_DISK || !GetFileSizeEx(turn.get(), &size) ||
        size.QuadPart == 0) {
        return false;
    }
    OVERLAPPED lastByte{};
    lastByte.Offset = static_cast<DWORD>(size.QuadPart - 1);
    lastByte.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = 0;
    DWORD got = 0;
    if (!ReadFile(turn.get(), &last, 1, &got, &lastByte) || got != 1) return false;
    return last != '\r' && last != '\n';
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileResult<std::uint64_t> regularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return lastError();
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

FileStatus checkWritableDirectory(const std::string& dir) {
    const DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileError{"is not a directory"};
    if (const int refusal = folderWriteRefusal(dir)) return FileError{"is not writable: " + systemMessage(refusal)};
    return {};
}

FileStatus checkDirectoryCreation(const std::string& dir) {
    DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return FileError{"is not a directory"};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return errorOf(errnoOf(error));
    const std::size_t separator = dir.find_last_of("\\/");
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
        const DWORD attributes = GetFileAttributesW(folder.c_str());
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

FileResult<std::string> readWholeCreating(const std::string& filename) {
    Handle file(CreateFileW(widen(filename).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return FileError{systemMessage(lastErrno()), true};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastError();
    if (size.QuadPart > LONG_MAX) return errorOf(EFBIG);
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), content.data() + got, static_cast<DWORD>(content.size() - got), &read, nullptr)) {
            return lastError();
        }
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
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
        return writeInPlace(target, text);
    }
    return FileReplacement::replaceWith(filename, text);
}

FileResult<FileStamp> stampOf(const std::string& path) {
    Handle file(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStamp{};
        return errorOf(errnoOf(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return lastError();
    const auto joined = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return FileStamp{
        true, info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow),
        joined(info.nFileSizeHigh, info.nFileSizeLow),
        static_cast<std::int64_t>(joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

FileResult<ScratchFile> ScratchFile::createBeside(const std::string& path) {
    std::wstring created;
    const HANDLE file = createFileBeside(widen(path), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, created);
    if (file == INVALID_HANDLE_VALUE) return FileError{systemMessage(lastErrno()), true};
    return ScratchFile(narrow(created), reinterpret_cast<std::intptr_t>(file));
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))),
      size_(other.size_) {
    other.path_.clear();
}

ScratchFile::~ScratchFile() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!path_.empty()) DeleteFileW(widen(path_).c_str());
}

FileStatus ScratchFile::write(std::string_view bytes) {
    if (!writeAll(reinterpret_cast<HANDLE>(handle_), bytes)) return lastError();
    size_ += bytes.size();
    return {};
}

FileResult<SequentialFile> ScratchFile::readBack() {
    const HANDLE file =
        reinterpret_cast<HANDLE>(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
    if (!CloseHandle(file)) return lastError();
    return SequentialFile::open(path_);
}

FileResult<FileReplacement> FileReplacement::begin(const std::string& path) {
    const std::wstring target = widen(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return errorOf(EISDIR);
    if (exists && (attributes & FILE_ATTRIBUTE_DEVICE)) return FileError{"is not a regular file"};
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return errorOf(EACCES);
    if (exists) {
        if (FileStatus writable = mayWrite(target); !writable) return writable.error();
    }
    std::wstring temporary;
    const HANDLE file =
        createFileBeside(target, exists ? attributesToKeep(attributes) : DWORD{FILE_ATTRIBUTE_NORMAL}, temporary);
    if (file == INVALID_HANDLE_VALUE) return FileError{systemMessage(lastErrno()), true};
    return FileReplacement(path, narrow(temporary), reinterpret_cast<std::intptr_t>(file));
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {
    other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!temporary_.empty()) DeleteFileW(widen(temporary_).c_str());
}

FileStatus FileReplacement::write(std::string_view bytes) {
    if (!writeAll(reinterpret_cast<HANDLE>(handle_), bytes)) return lastError();
    return {};
}

// A move, not ReplaceFileW: when the target cannot be replaced (another
// program holds it open), ReplaceFileW may leave files of its own behind
// (Wine does), while a failed move leaves only ours, which goes.
FileStatus FileReplacement::commit() {
    const HANDLE file =
        reinterpret_cast<HANDLE>(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
    const bool flushed = FlushFileBuffers(file) != 0;
    const FileError flushError = lastError();
    if (!CloseHandle(file)) return lastError();
    if (!flushed) return flushError;
    if (!MoveFileExW(widen(temporary_).c_str(), widen(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return lastError();
    }
    temporary_.clear();
    return {};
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
