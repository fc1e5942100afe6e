// Plain files on POSIX systems: what a file is, reading it, and the
// settings files read whole and rewritten.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/posix_io.h"

namespace quendra::platform {

using namespace posix;

namespace {

// Reads up to `expected` bytes; fewer when the file ends sooner.
bool readUpTo(int fd, std::size_t expected, std::string& text) {
    text.resize(expected);
    std::size_t got = 0;
    while (got < expected) {
        const ssize_t n = ::read(fd, text.data() + got, expected - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

// For a file that is not a regular one (a device, a pipe) or is missing
// (never made, or gone since it was read): there is no content to protect, and renaming over a
// device would replace the device itself. Non-blocking, so that a named pipe
// nobody reads fails at once instead of hanging the caller.
FileStatus writeInPlace(const std::string& path, std::string_view text) {
    FileDescriptor file(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid()) return openingError(errno);
    if (!writeAll(file.get(), text) || !file.close()) return errorOf(errno);
    return {};
}

struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

}  // namespace

FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return openingError(errno);
    return SequentialFile(fd);
}

namespace native {

FileStatus close(std::intptr_t file) {
    if (::close(static_cast<int>(file)) != 0) return errorOf(errno);
    return {};
}

void closeQuietly(std::intptr_t file) noexcept {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

FileResult<std::size_t> read(std::intptr_t file, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errorOf(errno);
    return static_cast<std::size_t>(got);
}

FileStatus write(std::intptr_t file, std::string_view bytes) {
    return writeAllOrError(static_cast<int>(file), bytes);
}

FileStatus rewind(std::intptr_t file) {
    if (::lseek(static_cast<int>(file), 0, SEEK_SET) != 0) return errorOf(errno);
    return {};
}

FileStatus flush(std::intptr_t file) {
    if (::fsync(static_cast<int>(file)) != 0) return errorOf(errno);
    return {};
}

}  // namespace native

FileResult<std::uint64_t> regularFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errorOf(errno);
    if (!S_ISREG(info.st_mode)) return FileError{kNotARegularFile};
    return static_cast<std::uint64_t>(info.st_size);
}

FileStatus checkSource(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errorOf(errno);
    if (S_ISDIR(info.st_mode)) return FileError{"is a directory"};
    if (!S_ISREG(info.st_mode)) return FileError{kNotARegularFile};
    if (info.st_size == 0) return FileError{"is empty"};
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorOf(errno);
    ::close(fd);
    return {};
}

FileResult<std::string> readWholeCreating(const std::string& filename) {
    // Non-blocking so that a named pipe cannot hang the caller.
    FileDescriptor file(::open(filename.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid()) return openingError(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return errorOf(errno);
    std::string content;
    if (!readUpTo(file.get(), static_cast<std::size_t>(info.st_size), content)) return errorOf(errno);
    return content;
}

FileStatus rewriteWhole(const std::string& filename, std::string_view text) {
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(filename.c_str(), nullptr));
    if (!resolved) return errno == ENOENT ? writeInPlace(filename, text) : errorOf(errno);
    const std::string target(resolved.get());
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return errno == ENOENT ? writeInPlace(target, text) : errorOf(errno);
    if (!S_ISREG(info.st_mode)) return writeInPlace(target, text);
    return FileReplacement::replaceWith(target, text);
}

FileResult<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return FileStamp{};
        return errorOf(errno);
    }
    constexpr std::int64_t kNanoseconds = 1000000000;
    return FileStamp{true,
                     static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec};
}

}  // namespace quendra::platform
