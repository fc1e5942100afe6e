#include "conversion/writing/region_checks.h"

#include "conversion/writing/region_file_writer.h"
#include "platform/file.h"

namespace quendra::conversion {

std::optional<RunFailure> folderProblem(const std::string& folder, bool replacing) {
    const std::string dir = folder.empty() ? "." : folder;
    if (const platform::FileStatus writable = platform::checkWritableDirectory(dir); !writable) {
        return RunFailure{replacing ? "cannot replace in" : "cannot append in", dir, writable.error().message};
    }
    return std::nullopt;
}

namespace {

std::optional<RunFailure> appendProblem(const std::string& path) {
    if (const platform::FileStatus appendable = platform::checkAppendTarget(path); !appendable) {
        return RunFailure{"cannot open", path, appendable.error().message};
    }
    return std::nullopt;
}

// A run that replaces opens the file only later, under the folder's lock:
// asked now, it does not wait for another run's append to end (which may
// hold the file with writing refused), and a refusal is told in the words
// of appending when appending would be refused too.
std::optional<RunFailure> replaceProblem(const std::string& path) {
    const platform::FileStatus replaceable = platform::checkReplaceTarget(path);
    if (replaceable) return std::nullopt;
    if (std::optional<RunFailure> appendRefusal = appendProblem(path)) return appendRefusal;
    return RunFailure{"cannot replace", path, replaceable.error().message};
}

}  // namespace

std::vector<RunFailure> regionFileProblems(const std::string& folder, bool replacing) {
    std::vector<RunFailure> problems;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        const std::string path = regionFilePath(folder, static_cast<Region>(i));
        if (auto problem = replacing ? replaceProblem(path) : appendProblem(path))
            problems.push_back(*std::move(problem));
    }
    return problems;
}

}  // namespace quendra::conversion
