#pragma once

// The system's words for failures whose cause differs between platforms.

namespace quendra::testing {

// Opening a directory as a file to append to it: the same words everywhere.
inline constexpr const char* kDirectoryOpenError = "Is a directory";

}  // namespace quendra::testing
