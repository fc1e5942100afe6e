#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "conversion/interruption.h"
#include "platform/folder_lock.h"

namespace quendra::conversion {

// How often a run that waits for another run's turn in its folder tries again.
inline constexpr std::chrono::milliseconds kFolderLockRetry{10};

// Takes the lock on the region folder for a run, waiting while another
// Quendra run holds it: appending runs take it shared, a replacing run
// alone. waiting is told once, when the run has to wait. A requested
// interruption ends the wait (throws an interrupted RunFailure); so does a
// folder that cannot be locked (a RunFailure naming it).
platform::FolderLock lockRegionFolder(const std::string& folder, platform::FolderLock::Kind kind,
                                      const Interruption* interruption, const std::function<void()>& waiting);

}  // namespace quendra::conversion
