#include "platform/file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace quendra::platform {
namespace {

FileError errorOf(int errorNumber) {
    return FileError{systemMessage(errorNumber)};
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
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

    // Closes now; a write error the system reports late shows up here.
    bool close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// For a file that is not a regular one (a device, a pipe) or that vanished
// since it was read: there is no content to protect, and renaming over a
// device would replace the device itself. Non-blocking, so that a named pipe
// nobody reads fails at once instead of hanging the caller.
FileStatus writeInPlace(const std::string& path, std::string_view text) {
    FileDescriptor file(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid()) return FileError{systemMessage(errno), true};
    if (!writeAll(file.get(), text) || !file.close()) return errorOf(errno);
    return {};
}

// The atomic rename needs only a writable directory; the file's own
// permission is what decides whether we may change it.
FileStatus mayWrite(const std::string& path) {
    FileDescriptor file(openRetrying(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return FileError{systemMessage(errno), true};
    return {};
}

std::string directoryOf(const std::string& absolutePath) {
    const std::size_t slash = absolutePath.rfind('/');
    return slash == 0 ? std::string("/") : absolutePath.substr(0, slash);
}

// Hidden, beside the target, and short enough for any target's name.
void copyOwner(int fd, const struct stat& original) {
    // Only a privileged caller may give the file away; otherwise it stays ours.
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
        if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
            // Keeping our own ownership is the best that can be done.
        }
    }
}

bool copyPermissionBits(int fd, const struct stat& original) {
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

void syncDirectory(const std::string& directory) {
    FileDescriptor dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

// Takes the bytes of a failed append back off the end of a regular file.
// The size is asked for only now, so that appends that succeed cost no
// more than open, write and close.
void cutBack(int fd, const std::string& path, std::size_t appended) {
    struct stat info {};
    const int statResult = fd >= 0 ? ::fstat(fd, &info) : ::stat(path.c_str(), &info);
    if (statResult != 0 || !S_ISREG(info.st_mode) || appended == 0) return;
    const off_t before = info.st_size - static_cast<off_t>(appended);
    if (before < 0) return;
    if (fd >= 0 && ::ftruncate(fd, before) == 0) return;
    (void)::truncate(path.c_str(), before);
}

}  // namespace

FileResult<SequentialFile> SequentialFile::open(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError{systemMessage(errno), true};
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

namespace {

constexpr const char* kNotARegularFile = "is not a regular file";

bool isFifoSocketOrBlockDevice(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISBLK(mode);
}

// Opens path for appending without blocking on a FIFO, which then fails
// with ENXIO when no one reads it, as a socket does. (O_NONBLOCK changes
// nothing for a regular file.) Returns the descriptor, or -1 with the
// reason in failure. Nothing more is asked per record: a run looks at what
// each region file is once, with checkAppendTarget.
int openForAppending(const std::string& path, std::string& failure) {
    const int fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        const bool refused = ::stat(path.c_str(), &info) == 0 && isFifoSocketOrBlockDevice(info.st_mode);
        failure = refused ? kNotARegularFile : systemMessage(error);
    }
    return fd;
}

}  // namespace

FileStatus appendWhole(const std::string& path, std::string_view data) {
    std::string openFailure;
    const int fd = openForAppending(path, openFailure);
    if (fd < 0) return FileError{openFailure, true};

    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) continue;
            const int error = wrote < 0 ? errno : ENOSPC;
            cutBack(fd, path, done);
            ::close(fd);
            return errorOf(error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        cutBack(-1, path, done);
        return errorOf(error);
    }
    return {};
}

FileStatus checkAppendTarget(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return errorOf(errno);
    }
    if (S_ISDIR(info.st_mode)) return errorOf(EISDIR);
    if (isFifoSocketOrBlockDevice(info.st_mode)) return FileError{kNotARegularFile};
    if (::access(path.c_str(), W_OK) != 0) return errorOf(errno);
    return {};
}

bool endsInsideALine(const std::string& path) {
    FileDescriptor file(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return false;
    }
    char last = 0;
    if (::pread(file.get(), &last, 1, info.st_size - 1) != 1) return false;
    return last != '\r' && last != '\n';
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
    if (!file.valid()) return FileError{systemMessage(errno), true};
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

namespace {

// A new file beside path, under a hidden name no one else uses, made with
// mode (less the umask), opened for writing.
int createFileBeside(const std::string& path, mode_t mode, std::string& created) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 64);
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(::getpid()), made++);
        created = folder + "." + name + suffix;
        const int fd = openRetrying(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

FileStatus writeAllOrError(int fd, std::string_view bytes) {
    if (!writeAll(fd, bytes)) return errorOf(errno == 0 ? ENOSPC : errno);
    return {};
}

}  // namespace

FileResult<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return FileStamp{};
        return errorOf(errno);
    }
    return FileStamp{true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileResult<ScratchFile> ScratchFile::createBeside(const std::string& path) {
    std::string created;
    const int fd = createFileBeside(path, 0600, created);
    if (fd < 0) return FileError{systemMessage(errno), true};
    return ScratchFile(std::move(created), fd);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), size_(other.size_) {
    other.path_.clear();
}

ScratchFile::~ScratchFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (!path_.empty()) ::unlink(path_.c_str());
}

FileStatus ScratchFile::write(std::string_view bytes) {
    if (FileStatus written = writeAllOrError(static_cast<int>(handle_), bytes); !written) return written;
    size_ += bytes.size();
    return {};
}

FileResult<SequentialFile> ScratchFile::readBack() {
    if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) return errorOf(errno);
    return SequentialFile::open(path_);
}

FileResult<FileReplacement> FileReplacement::begin(const std::string& path) {
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved && errno != ENOENT) return errorOf(errno);
    const std::string target = resolved ? std::string(resolved.get()) : path;
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (!exists && errno != ENOENT) return errorOf(errno);
    if (exists && !S_ISREG(original.st_mode)) return FileError{kNotARegularFile};
    if (exists) {
        if (FileStatus writable = mayWrite(target); !writable) return writable.error();
    }
    std::string temporary;
    const int fd = createFileBeside(target, 0666, temporary);
    if (fd < 0) return FileError{systemMessage(errno), true};
    FileReplacement replacement(target, std::move(temporary), fd);
    if (exists) {
        copyOwner(fd, original);  // before the mode: chown clears set-id bits
        if (!copyPermissionBits(fd, original)) return errorOf(errno);
    }
    return replacement;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)) {
    other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

FileStatus FileReplacement::write(std::string_view bytes) {
    return writeAllOrError(static_cast<int>(handle_), bytes);
}

FileStatus FileReplacement::commit() {
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    const bool flushed = ::fsync(fd) == 0;
    const int flushError = errno;
    if (::close(fd) != 0 || !flushed) return errorOf(flushed ? errno : flushError);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return errorOf(errno);
    temporary_.clear();
    // The rename is done; a failed directory sync does not undo it.
    syncDirectory(directoryOf(target_));
    return {};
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
