#pragma once

#include <string>

namespace quendra::conversion {

// True when path names a file of at least one byte. Any failure (no such
// file, a directory, a bad path) is false and never an error.
bool FileExists(const std::string& path);

}  // namespace quendra::conversion
