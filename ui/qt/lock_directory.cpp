#include "ui/qt/lock_directory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace quendra::ui {

namespace {

// Makes dir when missing (with parents, the folders above it too), each
// new one private to the user, then checks what is there.
bool claimPrivateDirectory(const std::string& dir, uid_t user, bool withParents) {
    if (dir.empty()) return false;
    if (withParents) {
        if (!platform::makePrivateDirectory(dir)) return false;
    } else if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isPrivateDirectory(dir, user);
}

}  // namespace

LockPlaces currentLockPlaces() {
    LockPlaces places;
    places.user = ::getuid();
    places.runtimeDirectory = platform::environmentValue("XDG_RUNTIME_DIR").value_or("");
    places.tempDirectory = platform::environmentValue("TMPDIR").value_or("/tmp");
    places.cacheDirectory = platform::environmentValue("XDG_CACHE_HOME").value_or("");
    if (places.cacheDirectory.empty() || places.cacheDirectory.front() != '/') {
        const platform::FileResult<std::string> home = platform::homeDirectory();
        places.cacheDirectory = home ? home.value() + "/.cache" : std::string();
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
    return checked && S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string lockDirectoryFor(const LockPlaces& places) {
    if (!places.runtimeDirectory.empty() && isPrivateDirectory(places.runtimeDirectory, places.user)) {
        return places.runtimeDirectory;
    }
    if (!places.tempDirectory.empty()) {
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
