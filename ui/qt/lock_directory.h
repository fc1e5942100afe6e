#pragma once

#include <string>
#include <sys/types.h>

namespace quendra::ui {

// The places a lock folder may be taken from, in order of preference.
struct LockPlaces {
    uid_t user = 0;
    std::string runtimeDirectory;  // $XDG_RUNTIME_DIR, or empty
    std::string tempDirectory;     // $TMPDIR or /tmp: holds quendra-<uid>
    std::string cacheDirectory;    // $XDG_CACHE_HOME or ~/.cache: holds quendra
};

// The places of the running user, from the environment.
LockPlaces currentLockPlaces();

// True when dir is a directory itself (not a symbolic link to one) that
// belongs to user and that no one else may write.
bool isPrivateDirectory(const std::string& dir, uid_t user);

// The folder for the single-instance lock: the runtime directory, else
// quendra-<uid> in the temporary directory, else quendra in the cache
// directory, whichever first is, or can be made, private to the user. A
// folder someone else created, a symbolic link, or a folder others may write
// is never used: another user could hold the lock there and keep the window
// from starting. Empty when no place qualifies.
std::string lockDirectoryFor(const LockPlaces& places);

}  // namespace quendra::ui
