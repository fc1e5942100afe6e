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

std::vector<RunFailure> regionFileProblems(const std::string& folder, bool replacing) {
    std::vector<RunFailure> problems;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        const std::string path = regionFilePath(folder, static_cast<Region>(i));
        if (const platform::FileStatus appendable = platform::checkAppendTarget(path); !appendable) {
            problems.push_back({"cannot open", path, appendable.error().message});
        } else if (const platform::FileStatus replaceable =
                       replacing ? platform::checkReplaceTarget(path) : platform::FileStatus{};
                   !replaceable) {
            problems.push_back({"cannot replace", path, replaceable.error().message});
        }
    }
    return problems;
}

}  // namespace quendra::conversion
