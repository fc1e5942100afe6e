// The folder lock on Windows: a named mutex, named after the folder's
// identity (its volume and its index there), so that every path to one
// folder finds the same mutex. The system lets a mutex go when its holder
// ends, also when it is killed (the next taker sees it abandoned, which is
// as good as free: the lock guards no state of its own). Every holder has
// it alone, shared or not.

#include <windows.h>

#include <cwchar>
#include <utility>

#include "platform/folder_lock.h"
#include "platform/wide_text.h"
#include "platform/win32_io.h"

namespace quendra::platform {

using namespace win32;

namespace {

constexpr std::intptr_t kNothingHeld = 0;

}  // namespace

FileResult<std::optional<FolderLock>> FolderLock::tryTake(const std::string& folder, Kind) {
    const Handle dir(CreateFileW(widen(folder.empty() ? "." : folder).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!dir.valid()) return lastError();
    std::uint64_t volume = 0, index = 0;
    if (!identityOf(dir.get(), volume, index)) return lastError();
    wchar_t name[96];
    swprintf(name, 96, L"Local\\quendra-folder-%llx-%llx", static_cast<unsigned long long>(volume),
             static_cast<unsigned long long>(index));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    // A mutex of the same name that another user made cannot be opened:
    // nothing can be held then.
    if (mutex == nullptr) return std::optional<FolderLock>(FolderLock(kNothingHeld));
    switch (WaitForSingleObject(mutex, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            return std::optional<FolderLock>(FolderLock(reinterpret_cast<std::intptr_t>(mutex)));
        case WAIT_TIMEOUT:
            CloseHandle(mutex);
            return std::optional<FolderLock>();
        default: {
            const FileError error = lastError();
            CloseHandle(mutex);
            return error;
        }
    }
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, kNothingHeld)) {}

FolderLock::~FolderLock() {
    if (handle_ == kNothingHeld) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

bool FolderLock::held() const noexcept {
    return handle_ != kNothingHeld;
}

}  // namespace quendra::platform
