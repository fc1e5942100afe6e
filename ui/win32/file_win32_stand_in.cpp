// Stand-in for the Windows file layer (platform/file_win32.cpp), so that the
// window builds and runs under Wine before that layer is there; the build
// takes the real one whenever it exists. Paths are UTF-8 and go to the wide
// calls.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"
#include "ui/win32/text_encoding.h"

namespace quendra::platform {

namespace {

using win32::fromWide;
using win32::toWide;

// The system allocates the text, which is then freed with LocalFree; trailing CR, LF and periods
// are stripped, so a text ending in ".\r\n" loses those three characters, and when no text comes
// back the result is "error " and the code, e.g. "error 1234".
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : fromWide(message);
}

// GetLastError is read here, so this must run before any other call that may set the last error.
std::string lastMessage() {
    return systemMessage(GetLastError());
}

// Reading, writing and deleting are shared, so other holders of the file do not block this open,
// and the file may be renamed or deleted while it is open.
HANDLE openFile(const std::string& path, DWORD access, DWORD creation) {
    return CreateFileW(toWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return data;
}

bool isDirectory(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Joins the two 32-bit halves: high 1 and low 16 give 4294967312.
std::uint64_t sizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Writes in pieces of at most 1 GiB (1u << 30 bytes), because WriteFile takes a DWORD count, so 3
// GiB go out in three calls when each piece is written whole. A call that writes nothing counts as
// failure, which keeps the loop from spinning.
bool writeAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace

// The handle is kept as an integer; an open that fails throws FileError with the system's text.
SequentialFile::SequentialFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(openFile(path, GENERIC_READ, OPEN_EXISTING))) {
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE) {
        throw FileError{lastMessage()};
    }
}

SequentialFile::~SequentialFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Reads at most 1 GiB per call and returns 0 at the end of the file; a failed read throws.
std::size_t SequentialFile::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, nullptr)) {
        throw FileError{lastMessage()};
    }
    return got;
}

// OPEN_ALWAYS creates the file when it is missing; the pointer then moves to the end, and before
// keeps the old length.
std::optional<AppendFailure> appendWhole(const std::string& path, std::string_view data) {
    HANDLE file = openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return AppendFailure{AppendStep::Open, lastMessage()};
    }
    LARGE_INTEGER before{};
    const LARGE_INTEGER zero{};
    const bool written = SetFilePointerEx(file, zero, &before, FILE_END) && writeAll(file, data);
    std::optional<AppendFailure> failure;
    if (!written) {
        // The message is taken before the truncating calls, which could change the last error, and
        // the file is then cut back to its old length.
        failure = AppendFailure{AppendStep::Write, lastMessage()};
        // No part of the record may stay.
        SetFilePointerEx(file, before, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    CloseHandle(file);
    return failure;
}

std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    const auto data = attributesOf(path);
    if (!data || isDirectory(*data)) {
        return std::nullopt;
    }
    return sizeOf(*data);
}

// Checks in order that the path exists, is no directory, is not empty and opens for reading; the
// first check that fails gives the text, and no value means the file is usable.
std::optional<std::string> sourceFileProblem(const std::string& path) {
    const auto data = attributesOf(path);
    if (!data) {
        return lastMessage();
    }
    if (isDirectory(*data)) {
        return "is a directory";
    }
    if (sizeOf(*data) == 0) {
        return "is empty";
    }
    HANDLE file = openFile(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        return lastMessage();
    }
    CloseHandle(file);
    return std::nullopt;
}

std::optional<std::string> writableDirectoryProblem(const std::string& dir) {
    const auto data = attributesOf(dir);
    if (!data) {
        return lastMessage();
    }
    if (!isDirectory(*data)) {
        return "is not a directory";
    }
    // Access rights decide, not attributes: try to create a file.
    const std::string probe = joinPath(dir, "quendra-write-probe.tmp");
    // CREATE_NEW with delete-on-close leaves nothing behind once the handle closes, and a file
    // that already bears the probe's name counts as writable.
    HANDLE file = CreateFileW(toWide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_EXISTS ? std::nullopt
                                         : std::optional<std::string>("is not writable: " + systemMessage(code));
    }
    CloseHandle(file);
    return std::nullopt;
}

std::optional<std::string> makePrivateDirectory(const std::string& dir) {
    if (CreateDirectoryW(toWide(dir).c_str(), nullptr)) {
        return std::nullopt;
    }
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        const auto slash = dir.find_last_of("\\/");
        if (slash != std::string::npos && slash > 0) {
            if (auto problem = makePrivateDirectory(dir.substr(0, slash))) {
                return problem;
            }
            if (CreateDirectoryW(toWide(dir).c_str(), nullptr)) {
                return std::nullopt;
            }
            code = GetLastError();
        }
    }
    const auto data = attributesOf(dir);
    if (data && isDirectory(*data)) {
        return std::nullopt;
    }
    return systemMessage(code);
}

// The folder Quendra under LOCALAPPDATA, or no value when that variable is unset or empty.
std::optional<std::string> userDataDirectory() {
    const auto base = environmentValue("LOCALAPPDATA");
    if (!base) {
        return std::nullopt;
    }
    return joinPath(*base, "Quendra");
}

// OPEN_ALWAYS creates a missing file, which is read as empty text. text is replaced only when
// every byte was read, and a read of zero bytes before the end counts as failure.
bool readWholeCreating(const std::string& path, std::string& text) {
    HANDLE file = openFile(path, GENERIC_READ, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    std::string content(ok ? static_cast<std::size_t>(size.QuadPart) : 0, '\0');
    std::size_t got = 0;
    while (ok && got < content.size()) {
        DWORD chunk = 0;
        ok = ReadFile(file, content.data() + got,
                      static_cast<DWORD>(std::min<std::size_t>(content.size() - got, 1u << 30)), &chunk, nullptr) &&
             chunk > 0;
        got += chunk;
    }
    CloseHandle(file);
    if (ok) {
        text = std::move(content);
    }
    return ok;
}

// Refuses a read-only file. Otherwise the text goes to path plus ".quendra-new", is flushed, and
// that file is moved over path, so path holds either the old or the new text. The old attributes
// are set again after the move, and the new file is deleted on any failure.
bool rewriteWhole(const std::string& path, std::string_view text) {
    const auto original = attributesOf(path);
    if (original && (original->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    }
    const std::string temporary = path + ".quendra-new";
    HANDLE file = openFile(temporary, GENERIC_WRITE, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool written = writeAll(file, text) && FlushFileBuffers(file);
    CloseHandle(file);
    if (written && MoveFileExW(toWide(temporary).c_str(), toWide(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (original) {
            SetFileAttributesW(toWide(path).c_str(), original->dwFileAttributes);
        }
        return true;
    }
    DeleteFileW(toWide(temporary).c_str());
    return false;
}

// Starts at MAX_PATH units and doubles the buffer while the name fills it, which means the name
// was cut; the last separator and what follows it are then dropped, and "." is returned when the
// name cannot be read.
std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return ".";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/"));
    return fromWide(path);
}

// The first call gives the size with its NUL, so 0 (unset) and 1 (empty) both give no value; the
// second call returns the count without the NUL, and the resize trims it.
std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideName = toWide(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size <= 1) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
    return fromWide(value);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += kPathSeparator;
    }
    path += name;
    return path;
}

}  // namespace quendra::platform
