#pragma once

#include <optional>
#include <string>

namespace quendra::app {

// The one rule for a source every front end takes: a regular file of at
// least one byte that can be opened for reading. Otherwise why not, as the
// system or the rule says it: "No such file or directory", "is empty", "is
// a directory", "is not a regular file", "Permission denied".
std::optional<std::string> sourceProblem(const std::string& path);

// The window's test of the path box: true when it names a usable source.
// Any failure is false and never an error.
bool FileExists(const std::string& path);

}  // namespace quendra::app
