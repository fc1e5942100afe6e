/*
 * Polls for the region folder lock every kFolderLockRetry until tryTake grants it, checking for
 * interruption before each try and calling waiting only before the first sleep.
 */
#include "conversion/writing/region_folder_lock.h"

#include <thread>
#include <utility>

#include "conversion/run_failure.h"

namespace quendra::conversion {

platform::FolderLock lockRegionFolder(const std::string& folder, platform::FolderLock::Kind kind,
                                      const Interruption* interruption, const std::function<void()>& waiting) {
    bool toldWaiting = false;
    for (;;) {
        stopIfInterrupted(interruption);
        platform::FileResult<std::optional<platform::FolderLock>> attempt = platform::FolderLock::tryTake(folder, kind);
        // A try that errors ends the wait at once; an empty folder is named "." in the failure.
        if (!attempt) throw RunFailure{"cannot lock", folder.empty() ? "." : folder, attempt.error().message};
        if (attempt.value()) return std::move(*attempt.value());
        if (!toldWaiting && waiting) waiting();
        toldWaiting = true;
        std::this_thread::sleep_for(kFolderLockRetry);
    }
}

}  // namespace quendra::conversion
