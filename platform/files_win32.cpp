// Plain files on Windows: what a file is, reading it, and the settings
// files read whole and rewritten. UTF-8 paths become UTF-16 and go to the
// wide calls, so any path works whatever the active code page.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/file.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

FileStatus writeInPlace(const std::wstring& path, std::string_view text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return lastOpeningError();
    if (!writeAll(file.get(), text) || !file.close()) return lastError();
    return {};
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
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) return lastError();
    const auto joined = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return FileStamp{true,
                     info.dwVolumeSerialNumber,
                     joined(info.nFileIndexHigh, info.nFileIndexLow),
                     joined(info.nFileSizeHigh, info.nFileSizeLow),
                     times.LastWriteTime.QuadPart,
                     times.ChangeTime.QuadPart};
}

}  // namespace quendra::platform
