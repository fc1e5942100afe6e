#include "conversion/region_file_writer.h"

#include "conversion/game_record.h"
#include "conversion/line_rules.h"
#include "platform/file.h"

namespace quendra::conversion {

namespace {

// Appends a whole record, or fails the run naming the step that failed.
void appendWhole(const std::string& path, std::string_view data) {
    if (const platform::FileStatus appended = platform::appendWhole(path, data); !appended) {
        throw RunFailure{appended.error().opening ? "cannot open" : "cannot write", path, appended.error().message};
    }
}

}  // namespace

std::string regionFilePath(const std::string& folder, Region region) {
    return platform::withTrailingSeparator(folder) + std::string(regionInfo(region).fileName);
}

std::vector<RunFailure> regionFileProblems(const std::string& folder) {
    std::vector<RunFailure> problems;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        const std::string path = regionFilePath(folder, static_cast<Region>(i));
        if (const platform::FileStatus target = platform::checkAppendTarget(path); !target) {
            problems.push_back({"cannot open", path, target.error().message});
        }
    }
    return problems;
}

std::optional<RunFailure> appendingProblem(const std::string& folder) {
    const std::string dir = folder.empty() ? "." : folder;
    if (const platform::FileStatus writable = platform::checkWritableDirectory(dir); !writable) {
        return RunFailure{"cannot append in", dir, writable.error().message};
    }
    std::vector<RunFailure> problems = regionFileProblems(folder);
    if (problems.empty()) return std::nullopt;
    return std::move(problems.front());
}

RegionFileWriter::RegionFileWriter(const std::string& folder, const Interruption* interruption)
    : interruption_(interruption) {
    for (std::size_t i = 0; i < kRegionCount; ++i) paths_[i] = regionFilePath(folder, static_cast<Region>(i));
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
    if (interruption_ != nullptr && interruption_->requested()) throw interruptedRun();
    const auto index = static_cast<std::size_t>(info.region);
    if (!firstWritten_[index]) {
        firstWritten_[index] = true;
        if (const platform::FileStatus target = platform::checkAppendTarget(paths_[index]); !target) {
            throw RunFailure{"cannot open", paths_[index], target.error().message};
        }
        if (platform::endsInsideALine(paths_[index])) record.insert(0, kLineEnd);
    }
    appendWhole(paths_[index], record);
}

}  // namespace quendra::conversion
