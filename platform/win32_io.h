#pragma once

// What the Windows twins of the platform layer share: handles that close
// themselves, Windows errors in the words of the C library, names beside a
// file. Not part of the interface: only the Windows files of platform/
// include it.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quendra::platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr const char* kNotARegularFile = "is not a regular file";

// The errno value closest to a Windows error, so that both platforms
// describe a failure in the same words.
int errnoOf(DWORD error);

inline int lastErrno() {
    return errnoOf(GetLastError());
}

inline FileError errorOf(int errorNumber) {
    return FileError{systemMessage(errorNumber)};
}

inline FileError lastError() {
    return errorOf(lastErrno());
}

inline FileError lastOpeningError() {
    return FileError{systemMessage(lastErrno()), true};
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
    HANDLE release() noexcept {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool close() noexcept { return CloseHandle(release()) != 0; }

private:
    HANDLE handle_;
};

inline HANDLE handleOf(std::intptr_t stored) {
    return reinterpret_cast<HANDLE>(stored);
}

inline std::intptr_t storedHandle(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Writes every byte: false with GetLastError() telling why (ERROR_DISK_FULL
// for a write that took nothing).
bool writeAll(HANDLE file, std::string_view text);

// The folder part of a path, with its separator ("" for a bare name), and
// the last part.
std::wstring directoryOf(const std::wstring& path);
std::wstring nameOf(const std::wstring& path);
// The folder a path lies in, to be named: without a separator at its end
// but for a root ("C:\", "\"); "." for a bare name.
std::wstring folderOf(const std::wstring& path);

// Whether the user may open the existing file at path with access (its
// access list, its read-only attribute), asked by opening it. Wine run by
// root opens a read-only file all the same: callers look at the attribute
// themselves. A program holding the file with that access refused to
// others (an appending run does, as long as it appends) says nothing of
// the user's rights: the file is taken as one the user may open.
FileStatus mayOpen(const std::wstring& path, DWORD access);

// Opens the file at path to look at it, not to read or write it: a folder
// too, and another program's use of the file is no bar. Links are
// followed unless flags has FILE_FLAG_OPEN_REPARSE_POINT.
HANDLE openToLookAt(const std::wstring& path, DWORD flags = 0);

// What GetFileAttributesExW tells of the file at path, but of the file a
// symbolic link or junction leads to, as opening path would find it: false
// with GetLastError() telling why (ERROR_FILE_NOT_FOUND for a link whose
// file is missing).
bool attributeDataOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data);
// Its attributes alone; INVALID_FILE_ATTRIBUTES for false.
DWORD attributesOf(const std::wstring& path);

// Which file a handle is: its volume and its index there.
bool identityOf(HANDLE file, std::uint64_t& volume, std::uint64_t& index);

// Windows decides who may write a folder by its access list, which only
// trying tells: a hidden file is created and deleted at once. The errno
// value of the refusal, or 0.
int folderWriteRefusal(const std::string& dir);

}  // namespace quendra::platform::win32
