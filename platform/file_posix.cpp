// The POSIX side of the platform layer: what a file is, reads, folders and
// the user's places. Appending (append_posix.cpp), files made anew
// (replacement_posix.cpp) and the folder lock (folder_lock_posix.cpp) have
// files of their own.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/file.h"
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

// For a file that is not a regular one (a device, a pipe) or that vanished
// since it was read: there is no content to protect, and renaming over a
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

// "links to /x/us.dat: " before a reason about the file a link names.
std::string linkPrefix(const std::string& path, const std::string& target) {
    return target == path ? std::string() : "links to " + target + ": ";
}

// Why no new file can be made at target (its folder is missing, or does
// not let the user in), or nothing.
std::optional<std::string> newFileRefusal(const std::string& target) {
    const std::string folder = folderOf(target);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return systemMessage(errno);
    if (!S_ISDIR(info.st_mode)) return systemMessage(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "no new file can be made in " + folder + ": " + systemMessage(errno);
    return std::nullopt;
}

// Whether a folder with the sticky bit keeps the user from renaming over
// target, which another user owns (rename fails with EPERM there).
bool stickyFolderRefuses(const std::string& folder, const struct stat& target) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) return false;
    const uid_t user = ::geteuid();
    return user != 0 && target.st_uid != user && info.st_uid != user;
}

}  // namespace

FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return openingError(errno);
    return SequentialFile(fd);
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SequentialFile::~SequentialFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FileResult<std::size_t> SequentialFile::read(char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle_), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errorOf(errno);
    return static_cast<std::size_t>(got);
}

FileResult<std::string> followLinks(const std::string& path) {
    std::string current = path;
    // The limit the kernel itself puts on a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current;
            return errorOf(errno);
        }
        if (!S_ISLNK(info.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return errorOf(errno);
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : joinPath(folderOf(current), target);
    }
    return errorOf(ELOOP);
}

FileStatus checkAppendTarget(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return errorOf(errno);
        // Missing, or a link whose file is missing: appending makes the file
        // where the links lead, in a folder that must be there and let it in.
        // (Where a missing file itself is to be made is its folder's question.)
        const FileResult<std::string> target = followLinks(path);
        if (!target) return target.error();
        if (target.value() == path) return {};
        if (auto refusal = newFileRefusal(target.value())) {
            return FileError{linkPrefix(path, target.value()) + *refusal};
        }
        return {};
    }
    if (S_ISDIR(info.st_mode)) return errorOf(EISDIR);
    if (isFifoSocketOrBlockDevice(info.st_mode)) return FileError{kNotARegularFile};
    if (::access(path.c_str(), W_OK) != 0) return errorOf(errno);
    return {};
}

FileStatus checkReplaceTarget(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    if (!followed) return followed.error();
    const std::string& target = followed.value();
    const std::string prefix = linkPrefix(path, target);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return FileError{prefix + systemMessage(errno)};
    if (exists) {
        if (S_ISDIR(info.st_mode)) return FileError{prefix + systemMessage(EISDIR)};
        if (!S_ISREG(info.st_mode)) return FileError{prefix + kNotARegularFile};
        // Read whole, then put anew in its place: the user must be able to do both.
        for (const int flags : {O_RDONLY, O_WRONLY}) {
            FileDescriptor file(openRetrying(target.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!file.valid()) return FileError{prefix + systemMessage(errno)};
        }
    }
    if (!exists && target == path) return {};  // its folder's question, as for appending
    if (auto refusal = newFileRefusal(target)) return FileError{prefix + *refusal};
    if (exists && stickyFolderRefuses(folderOf(target), info)) {
        return FileError{prefix + "another user owns it, in " + folderOf(target) +
                         ", where only a file's owner may replace it"};
    }
    return {};
}

bool endsInsideALine(const std::string& path) {
    FileDescriptor file(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return false;
    }
    char last[3] = {0, 0, 0};
    const off_t from = info.st_size >= 3 ? info.st_size - 3 : 0;
    const ssize_t got = ::pread(file.get(), last, static_cast<std::size_t>(info.st_size - from), from);
    if (got <= 0) return false;
    return lastLineIsOpen(info.st_size, std::string_view(last, static_cast<std::size_t>(got)));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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

FileStatus checkWritableDirectory(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return errorOf(errno);
    if (!S_ISDIR(info.st_mode)) return FileError{"is not a directory"};
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return FileError{"is not writable: " + systemMessage(errno)};
    return {};
}

FileStatus makePrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno == ENOENT) {
        const std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return errorOf(ENOENT);
        if (FileStatus parent = makePrivateDirectory(dir.substr(0, slash)); !parent) return parent;
        if (::mkdir(dir.c_str(), 0700) == 0) return {};
    }
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(dir.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return FileError{"is not a directory"};
    }
    return errorOf(error);
}

FileStatus checkDirectoryCreation(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return FileError{"is not a directory"};
    }
    if (errno != ENOENT) return errorOf(errno);
    // The nearest folder that is there must let a new folder in; every
    // folder below it would be made by the user, who may then write it.
    const std::size_t slash = dir.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    if (::stat(parent.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) return errorOf(ENOTDIR);
        if (::access(parent.c_str(), W_OK | X_OK) != 0) return errorOf(errno);
        return {};
    }
    if (errno != ENOENT || slash == std::string::npos || slash == 0) return errorOf(errno);
    return checkDirectoryCreation(parent);
}

FileResult<std::string> homeDirectory() {
    if (auto home = environmentValue("HOME")) return std::move(*home);
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr && *user->pw_dir) {
        return std::string(user->pw_dir);
    }
    return FileError{"HOME is not set, and the user has no home folder"};
}

FileResult<std::string> userDataDirectory() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
    if (auto data = environmentValue("XDG_DATA_HOME"); data && data->front() == '/') return joinPath(*data, "quendra");
    FileResult<std::string> home = homeDirectory();
    if (!home) return home.error();
    return joinPath(home.value(), ".local/share/quendra");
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

std::string executableDirectory() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return ".";
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace quendra::platform
