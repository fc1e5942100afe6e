// The folder lock on POSIX systems: flock on the folder itself, which the
// system lets go when the descriptor closes, also when the program is killed.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/folder_lock.h"
#include "platform/posix_io.h"

namespace quendra::platform {

using namespace posix;

namespace {

constexpr std::intptr_t kNothingHeld = -1;

// File systems without flock (some network ones) answer with one of these.
bool keepsNoLocks(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EBADF;
}

}  // namespace

FileResult<std::optional<FolderLock>> FolderLock::tryTake(const std::string& folder, Kind kind) {
    FileDescriptor dir(openRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        // A folder the user may write but not list cannot be opened to lock.
        if (errno == EACCES) return std::optional<FolderLock>(FolderLock(kNothingHeld));
        return errorOf(errno);
    }
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int result;
    do {
        result = ::flock(dir.get(), operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return std::optional<FolderLock>(FolderLock(dir.release()));
    if (errno == EWOULDBLOCK) return std::optional<FolderLock>();
    if (keepsNoLocks(errno)) return std::optional<FolderLock>(FolderLock(kNothingHeld));
    return errorOf(errno);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, kNothingHeld)) {}

FolderLock::~FolderLock() {
    if (handle_ != kNothingHeld) ::close(static_cast<int>(handle_));
}

bool FolderLock::held() const noexcept {
    return handle_ != kNothingHeld;
}

}  // namespace quendra::platform
