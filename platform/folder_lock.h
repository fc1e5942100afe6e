#pragma once

// The lock that every Quendra program takes on a folder before it writes
// region files there, so that runs meeting in one folder take turns. It is
// advisory: it keeps no other program from reading or writing the files,
// and it leaves nothing in the folder. The system lets it go when its
// holder ends, also when the holder is killed.
//
// POSIX systems lock the folder itself (flock on the directory), shared or
// exclusive. Windows has no lock on a folder: there a named mutex stands
// for it, named after the folder's identity on its volume (so that every
// path to the folder, links included, finds the same one), and every
// holder has it alone, shared or not.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace quendra::platform {

class FolderLock {
public:
    enum class Kind {
        Shared,     // runs that only append: several at once where the system allows
        Exclusive,  // a run that puts files anew in place: alone
    };

    // Takes the lock on folder when no one holds it in a way that excludes
    // kind: the lock; nothing when another program holds it; or why it
    // could not be tried. Where the folder's file system keeps no locks (or
    // the folder cannot be opened to lock it, as one the user may write but
    // not list), the lock is taken without holding anything: see held().
    // On Windows the thread that takes a lock must be the one that lets it go.
    static FileResult<std::optional<FolderLock>> tryTake(const std::string& folder, Kind kind);

    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False where nothing could be locked: the run goes on unprotected.
    bool held() const noexcept;

private:
    explicit FolderLock(std::intptr_t handle) noexcept : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace quendra::platform
