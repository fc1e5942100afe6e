#pragma once

// What the POSIX twins of the platform layer share: descriptors that close
// themselves, calls retried after a signal, and failures in the layer's words.
// Not part of the interface: only platform/*_posix.cpp include it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace quendra::platform::posix {

inline constexpr const char* kNotARegularFile = "is not a regular file";

inline FileError errorOf(int errorNumber) {
    return FileError{systemMessage(errorNumber)};
}

inline FileError openingError(int errorNumber) {
    return FileError{systemMessage(errorNumber), true};
}

inline int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes now; a write error the system reports late shows up here.
    bool close() noexcept { return ::close(release()) == 0; }

private:
    int fd_;
};

// Writes every byte, retrying after signals: false with errno set (ENOSPC
// for a write that took nothing).
inline bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

inline FileStatus writeAllOrError(int fd, std::string_view bytes) {
    if (!writeAll(fd, bytes)) return errorOf(errno);
    return {};
}

inline bool isFifoSocketOrBlockDevice(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISBLK(mode);
}

// The folder a path lies in: "." for a bare name, "/" for one in the root.
inline std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The last part of a path.
inline std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quendra::platform::posix
