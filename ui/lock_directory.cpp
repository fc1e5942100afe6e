/*
 * Picks a folder for the single-instance lock that only the current user can write to.
 * currentLockPlaces gathers three candidates from the environment: the runtime directory, the temp
 * directory and the cache directory. lockDirectoryFor then tries them in that order. The runtime
 * directory is taken as it stands, but only if it is already private; under the other two it makes
 * a per-user folder when missing. Each candidate has to pass isPrivateDirectory, and an empty
 * result means none did.
 */
#include "ui/lock_directory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendra::ui {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// HOME wins; the password database is asked only when HOME is unset or empty, and an empty string
// comes back when both fail.
std::string homeDirectory() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
    }
    return home;
}

// Makes dir (and, with parents, the folders above it) when missing, each
// new one private to the user, then checks what is there.
bool claimPrivateDirectory(const std::string& dir, uid_t user, bool withParents) {
    if (dir.empty()) return false;
    if (withParents) {
        const auto slash = dir.find_last_of('/');
        // The parent is made first only when lstat finds nothing there; slash > 0 keeps a path
        // such as "/x" from recursing into an empty one.
        if (slash != std::string::npos && slash > 0) {
            struct stat info {};
            if (::lstat(dir.substr(0, slash).c_str(), &info) != 0) {
                // The result is ignored: a parent that could not be made shows up as the mkdir
                // below failing.
                claimPrivateDirectory(dir.substr(0, slash), user, true);
            }
        }
    }
    // EEXIST is accepted because a folder already there is fine if the privacy check passes; a
    // plain file or a symbolic link of that name fails that check.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateDirectory(dir, user);
}

}  // namespace

LockPlaces currentLockPlaces() {
    LockPlaces places;
    places.user = ::getuid();
    places.runtimeDirectory = environment("XDG_RUNTIME_DIR");
    places.tempDirectory = environment("TMPDIR");
    if (places.tempDirectory.empty()) places.tempDirectory = "/tmp";
    places.cacheDirectory = environment("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored and HOME/.cache used instead.
    if (places.cacheDirectory.empty() || places.cacheDirectory.front() != '/') {
        const std::string home = homeDirectory();
        places.cacheDirectory = home.empty() ? std::string() : home + "/.cache";
    }
    return places;
}

bool isPrivateDirectory(const std::string& dir, uid_t user) {
    // Opened without following a final symbolic link, and checked through
    // the descriptor, so the folder checked is the folder found.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool checked = ::fstat(fd, &info) == 0;
    ::close(fd);
    // Group or world write permission disqualifies the folder; read permission does not.
    return checked && S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string lockDirectoryFor(const LockPlaces& places) {
    if (!places.runtimeDirectory.empty() && isPrivateDirectory(places.runtimeDirectory, places.user)) {
        return places.runtimeDirectory;
    }
    if (!places.tempDirectory.empty()) {
        // For user 1000 under /tmp this is "/tmp/quendra-1000"; no parents are made here, since
        // the temp directory itself must already exist.
        const std::string shared = places.tempDirectory + "/quendra-" + std::to_string(places.user);
        if (claimPrivateDirectory(shared, places.user, false)) return shared;
    }
    if (!places.cacheDirectory.empty()) {
        const std::string own = places.cacheDirectory + "/quendra";
        if (claimPrivateDirectory(own, places.user, true)) return own;
    }
    return {};
}

}  // namespace quendra::ui
