// Folders and paths on POSIX systems: links, directories, the folders a
// new file needs, and the user's places.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"
#include "platform/posix_io.h"

namespace quendra::platform {

using namespace posix;

namespace {

// Whether folder has the sticky bit and so keeps the user from renaming
// over the file at target, which another user owns (rename fails with
// EPERM there).
bool stickyFolderRefuses(const std::string& folder, const std::string& target) {
    // Any stat failure answers false, so this refuses only what it can see. For example, with /tmp
    // at mode 1777 owned by root and a target owned by uid 1001, user 1000 is refused; root or
    // either owner is not.
    struct stat info {
    }, file{};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) return false;
    if (::stat(target.c_str(), &file) != 0) return false;
    const uid_t user = ::geteuid();
    return user != 0 && file.st_uid != user && info.st_uid != user;
}

}  // namespace

std::optional<std::string> native::folderRefusal(const std::string& target, bool replacingOne) {
    const std::string folder = folderOf(target);
    struct stat info {};
    // The folder must exist, be a directory, and allow both write and search (W_OK|X_OK), since
    // adding an entry needs both.
    if (::stat(folder.c_str(), &info) != 0) return systemMessage(errno);
    if (!S_ISDIR(info.st_mode)) return systemMessage(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "no new file can be made in " + folder + ": " + systemMessage(errno);
    }
    if (replacingOne && stickyFolderRefuses(folder, target)) {
        return "another user owns it, in " + folder + ", where only a file's owner may replace it";
    }
    return std::nullopt;
}

FileResult<std::string> followLinks(const std::string& path) {
    std::string current = path;
    // The limit the kernel itself puts on a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // lstat is used so that a link is seen as itself. At ENOENT the path reached is returned:
        // a dangling link yields the place its file would go.
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current;
            return errorOf(errno);
        }
        if (!S_ISLNK(info.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        // readlink writes no terminating NUL, so the string is cut to the returned length.
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return errorOf(errno);
        target.resize(static_cast<std::size_t>(length));
        // A relative target is taken from the link's own folder. For example, /a/b/us.dat pointing
        // to ../c.dat becomes joinPath("/a/b", "../c.dat").
        current = target.front() == '/' ? target : joinPath(folderOf(current), target);
    }
    return errorOf(ELOOP);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileStatus checkWritableDirectory(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return errorOf(errno);
    if (!S_ISDIR(info.st_mode)) return FileError{"is not a directory"};
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return FileError{"is not writable: " + systemMessage(errno)};
    return {};
}

FileStatus makePrivateDirectory(const std::string& dir) {
    // Mode 0700 gives only the owner access, and the umask can only narrow it. On ENOENT the
    // parents are made first, each with 0700, and the mkdir is tried again.
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno == ENOENT) {
        const std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return errorOf(ENOENT);
        if (FileStatus parent = makePrivateDirectory(dir.substr(0, slash)); !parent) return parent;
        if (::mkdir(dir.c_str(), 0700) == 0) return {};
    }
    // errno is saved before stat can overwrite it. EEXIST with a directory counts as success, so a
    // folder made meanwhile by another process is fine.
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(dir.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return FileError{"is not a directory"};
    }
    return errorOf(error);
}

// Nothing is created here. For /a/b/c with only /a present, /a/b/c and /a/b both give ENOENT, the
// call recurses on /a/b, and /a is checked for write and search.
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
    // A name with no slash has "." as its parent, and one whose only slash is the first character
    // has "/".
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
    // HOME wins, and environmentValue treats an empty HOME as unset. Only then is the password
    // entry's non-empty home folder used.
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

std::string executableDirectory() {
    std::string path(4096, '\0');
    // /proc/self/exe is Linux procfs. A length equal to the buffer may be cut short, so "." is
    // returned instead. /usr/bin/quendra gives /usr/bin, and /quendra gives "/".
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return ".";
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, like a missing one.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace quendra::platform
