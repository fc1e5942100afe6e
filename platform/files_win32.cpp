// Plain files on Windows: what a file is, reading it, and the settings
// files read whole and rewritten. UTF-8 paths become UTF-16 and go to the
// wide calls, so any path works whatever the active code page.

#include <windows.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

// Opens with CREATE_ALWAYS, which empties a file already there or makes a new one; FILE_SHARE_READ
// lets readers in while it writes but keeps other writers and deleters out. The text goes straight
// into the target, so rewriteWhole calls this only when no file was there.
FileStatus writeInPlace(const std::wstring& path, std::string_view text) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return lastOpeningError();
    // The close result is checked too, because the system may report a write error only when the
    // file is closed.
    if (!writeAll(file.get(), text) || !file.close()) return lastError();
    return {};
}

}  // namespace

namespace native {

FileStatus close(std::intptr_t file) {
    if (!CloseHandle(handleOf(file))) return lastError();
    return {};
}

void closeQuietly(std::intptr_t file) noexcept {
    if (file != kNoFile) CloseHandle(handleOf(file));
}

FileResult<std::size_t> read(std::intptr_t file, char* buffer, std::size_t size) {
    // ReadFile takes a DWORD count, so a request is capped at 1 GiB. A caller asking for 5 GiB
    // gets at most 1 GiB and reads again.
    const DWORD count = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    // A successful read that gets 0 bytes is the end of the file.
    if (!ReadFile(handleOf(file), buffer, count, &got, nullptr)) return lastError();
    return static_cast<std::size_t>(got);
}

FileStatus write(std::intptr_t file, std::string_view bytes) {
    if (!writeAll(handleOf(file), bytes)) return lastError();
    return {};
}

FileStatus rewind(std::intptr_t file) {
    // A zero offset from FILE_BEGIN is the start. The new position is not needed, hence nullptr.
    if (!SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return lastError();
    return {};
}

FileStatus flush(std::intptr_t file) {
    if (!FlushFileBuffers(handleOf(file))) return lastError();
    return {};
}

}  // namespace native

// Shared as the C library's open shares a file: others may read and write
// it meanwhile, but not delete it.
FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastOpeningError();
    return SequentialFile(storedHandle(file));
}

FileResult<std::uint64_t> regularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributeDataOf(widen(path), data)) return lastError();
    // Directories and devices have no byte size to report, so they are refused before the size is
    // put together.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        return FileError{"is not a regular file"};
    }
    // The size comes as two 32-bit halves. For example, high 1 and low 16 give 4294967312.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The attribute checks run before the open, so an empty file is refused without opening it. The
// open then only proves the file can be read; its error is rebuilt from the message alone.
FileStatus checkSource(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributeDataOf(widen(path), data)) return lastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileError{"is a directory"};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return FileError{"is not a regular file"};
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return FileError{"is empty"};
    if (FileResult<SequentialFile> file = SequentialFile::open(path); !file) return FileError{file.error().message};
    return {};
}

FileResult<std::string> readWholeCreating(const std::string& filename) {
    // OPEN_ALWAYS makes an empty file when none is there, so a first run reads "" and leaves the
    // file behind.
    Handle file(CreateFileW(widen(filename).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return FileError{systemMessage(lastErrno()), true};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastError();
    // long is 32 bits on Windows, so files of 2 GiB or more are refused. This also keeps the DWORD
    // cast of the remaining count in range.
    if (size.QuadPart > LONG_MAX) return errorOf(EFBIG);
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t got = 0;
    // ReadFile may return fewer bytes than asked. A read of 0 means the file shrank after its size
    // was taken, and the resize below keeps only what was read.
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

// A missing file has no content to protect and is written in place. A
// link is there, dangling too: the replacement writes where it leads.
FileStatus rewriteWhole(const std::string& filename, std::string_view text) {
    const std::wstring target = widen(filename);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only ERROR_FILE_NOT_FOUND leads to writing in place. A missing folder, a refusal or any
        // other error is reported without writing.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
        return writeInPlace(target, text);
    }
    return FileReplacement::replaceWith(filename, text);
}

FileResult<FileStamp> stampOf(const std::string& path) {
    // A path that isn't there, whether file or folder, gives a default FileStamp rather than an
    // error.
    const Handle file(openToLookAt(widen(path)));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStamp{};
        return errorOf(errnoOf(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The volume serial and file index name the file whatever path reaches it. The basic info adds
    // ChangeTime, which also moves when only the file's metadata changes.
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
