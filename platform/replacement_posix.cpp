// Files the program makes for itself on POSIX systems: scratch files, and
// new versions of a file put in its place by a rename. Where the system
// and the file system make files with no name (O_TMPFILE on Linux), a new
// file has none until it is put in place, so that a program killed at any
// moment leaves nothing behind; elsewhere it has a hidden name from the
// start (a scratch file only for a moment), and a killed program's files
// are removed by removeAbandonedScratchFiles.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/posix_io.h"

namespace quendra::platform {

using namespace posix;

namespace {

// Hidden names beside a file: ".us.dat.<process>.<n>", the file's name cut
// to this many bytes so that any name fits.
constexpr std::size_t kKeptNameLength = 64;

std::string hiddenPrefix(const std::string& path) {
    std::string prefix(1, '.');
    prefix += nameOf(path).substr(0, kKeptNameLength);
    prefix += '.';
    return prefix;
}

std::string hiddenPath(const std::string& path) {
    static std::atomic<unsigned> made{0};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%ld.%u", static_cast<long>(::getpid()), made++);
    return joinPath(folderOf(path), hiddenPrefix(path) + suffix);
}

// A new file in the folder of path with no name, or -1 where the system or
// the file system makes none.
int createNameless(const std::string& path, int access, mode_t mode) {
#ifdef O_TMPFILE
    return openRetrying(folderOf(path).c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
#else
    (void)path, (void)access, (void)mode;
    return -1;
#endif
}

// A new file beside path under a hidden name no one else uses, told
// through `created`; -1 with errno set when none can be made.
int createHidden(const std::string& path, int access, mode_t mode, std::string& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = hiddenPath(path);
        const int fd = openRetrying(created.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the nameless file fd the hidden name `named` beside path.
bool nameFile(int fd, const std::string& path, std::string& named) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = hiddenPath(path);
        if (::linkat(AT_FDCWD, procPath, AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    named.clear();
    return false;
}

void copyOwner(int fd, const struct stat& original) {
    // Only a privileged caller may give the file away; otherwise it stays ours.
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
        if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
            // Keeping our own ownership is the best that can be done.
        }
    }
}

void syncDirectory(const std::string& directory) {
    FileDescriptor dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

// The process number in a hidden name's suffix ("<process>.<n>"), or 0.
long processOf(const std::string& suffix) {
    long process = 0;
    unsigned number = 0;
    char end = 0;
    if (std::sscanf(suffix.c_str(), "%ld.%u%c", &process, &number, &end) != 2) return 0;
    return process > 0 ? process : 0;
}

bool processIsGone(long process) {
    return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

}  // namespace

FileResult<ScratchFile> ScratchFile::createBeside(const std::string& path) {
    int fd = createNameless(path, O_RDWR, 0600);
    if (fd < 0) {
        std::string created;
        fd = createHidden(path, O_RDWR, 0600, created);
        if (fd < 0) return openingError(errno);
        ::unlink(created.c_str());
    }
    return ScratchFile(fd);
}

FileResult<FileReplacement> FileReplacement::begin(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    if (!followed) return followed.error();
    const std::string& target = followed.value();
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (!exists && errno != ENOENT) return errorOf(errno);
    if (exists && !S_ISREG(original.st_mode)) return FileError{kNotARegularFile};
    if (exists) {
        // The rename needs only a writable folder; the file's own permission
        // decides whether it may be changed.
        FileDescriptor writable(openRetrying(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!writable.valid()) return openingError(errno);
    }
    std::string temporary;
    int fd = createNameless(target, O_WRONLY, 0666);
    if (fd < 0) fd = createHidden(target, O_WRONLY, 0666, temporary);
    if (fd < 0) return openingError(errno);
    FileReplacement replacement(target, std::move(temporary), fd);
    if (exists) {
        copyOwner(fd, original);  // before the mode: chown clears set-id bits
        if (::fchmod(fd, original.st_mode & 07777) != 0) return errorOf(errno);
    }
    return replacement;
}

namespace native {

// A nameless file gets its hidden name only now, for the moment between
// the link and the rename.
FileStatus keepWhenClosed(std::intptr_t file, const std::string& target, std::string& temporary) {
    if (temporary.empty() && !nameFile(static_cast<int>(file), target, temporary)) return errorOf(errno);
    return {};
}

FileStatus moveOver(const std::string& temporary, const std::string& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return errorOf(errno);
    // The rename is done; a failed folder sync does not undo it.
    syncDirectory(folderOf(target));
    return {};
}

void removeQuietly(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

FileResult<bool> replaceableFile(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        return errorOf(errno);
    }
    if (S_ISDIR(info.st_mode)) return errorOf(EISDIR);
    if (!S_ISREG(info.st_mode)) return FileError{kNotARegularFile};
    // Read whole, then put anew in its place: the user must be able to do both.
    for (const int flags : {O_RDONLY, O_WRONLY}) {
        FileDescriptor file(openRetrying(target.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.valid()) return errorOf(errno);
    }
    return true;
}

}  // namespace native

void removeAbandonedScratchFiles(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    const std::string target = followed ? followed.value() : path;
    const std::string folder = folderOf(target);
    const std::string prefix = hiddenPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const long process = processOf(name.substr(prefix.size()));
        if (process == 0 || process == ::getpid() || !processIsGone(process)) continue;
        const std::string stale = joinPath(folder, name);
        struct stat info {};
        if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

}  // namespace quendra::platform
