#pragma once

// The system's words for failures whose cause differs between platforms.

namespace quendra::testing {

// Opening a directory as a file to append to it.
#ifdef _WIN32
inline constexpr const char* kDirectoryOpenError = "Permission denied";
#else
inline constexpr const char* kDirectoryOpenError = "Is a directory";
#endif

}  // namespace quendra::testing
