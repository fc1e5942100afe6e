// Appending on POSIX systems: a file opened once with O_APPEND, so that
// each write lands whole at the end, also beside other programs appending;
// the check before the first append, and the look at the file's last line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/posix_io.h"

namespace quendra::platform {

using namespace posix;

namespace {

// Takes the bytes of a failed append back off the end of a regular file.
void cutBack(int fd, std::size_t appended) {
    struct stat info {};
    if (appended == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const off_t before = info.st_size - static_cast<off_t>(appended);
    if (before >= 0) (void)::ftruncate(fd, before);
}

}  // namespace

// Opened without blocking on a FIFO, which then fails with ENXIO when no
// one reads it, as a socket does. (O_NONBLOCK changes nothing for a regular
// file.) A run looks at what each region file is before, with
// checkAppendTarget; this names a refusal in the same words.
FileResult<AppendingFile> AppendingFile::open(const std::string& path) {
    const int fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        const bool refused = ::stat(path.c_str(), &info) == 0 && isFifoSocketOrBlockDevice(info.st_mode);
        return refused ? FileError{kNotARegularFile, true} : openingError(error);
    }
    return AppendingFile(fd, false);
}

FileStatus AppendingFile::append(std::string_view data) {
    const int fd = static_cast<int>(handle_);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) continue;
            const int error = wrote < 0 ? errno : ENOSPC;
            cutBack(fd, done);
            return errorOf(error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    return {};
}

bool AppendingFile::stillAt(const std::string& path) const {
    struct stat held {
    }, named{};
    if (::fstat(static_cast<int>(handle_), &held) != 0) return false;
    if (!S_ISREG(held.st_mode)) return true;  // a device stays what it is
    return held.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

FileStatus checkAppendTarget(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return errorOf(errno);
        return native::checkNewAppendTarget(path);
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
    char last[3] = {0, 0, 0};
    const off_t from = info.st_size >= 3 ? info.st_size - 3 : 0;
    const ssize_t got = ::pread(file.get(), last, static_cast<std::size_t>(info.st_size - from), from);
    if (got <= 0) return false;
    return lastLineIsOpen(info.st_size, std::string_view(last, static_cast<std::size_t>(got)));
}

}  // namespace quendra::platform
