/*
 * Decides whether a path can serve as a source: a non-empty name that platform::checkSource
 * accepts.
 */
#include "app/source_rule.h"

#include "platform/file.h"

namespace quendra::app {

std::optional<std::string> sourceProblem(const std::string& path) {
    if (path.empty()) return std::string("no file named");
    if (const platform::FileStatus usable = platform::checkSource(path); !usable) return usable.error().message;
    return std::nullopt;
}

// Any problem, an empty path included, gives false, and its message is dropped.
bool FileExists(const std::string& path) {
    return !sourceProblem(path);
}

}  // namespace quendra::app
