#include "conversion/region_file_writer.h"

#include "conversion/game_record.h"
#include "conversion/line_rules.h"
#include "platform/file.h"

namespace quendra::conversion {

std::string withTrailingSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != platform::kPathSeparator) dir += platform::kPathSeparator;
    return dir;
}

std::string regionFilePath(const std::string& folder, Region region) {
    return withTrailingSeparator(folder) + std::string(regionInfo(region).fileName);
}

std::vector<RunFailure> regionFileProblems(const std::string& folder) {
    std::vector<RunFailure> problems;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        const std::string path = regionFilePath(folder, static_cast<Region>(i));
        if (auto problem = platform::appendTargetProblem(path)) problems.push_back({"cannot open", path, *problem});
    }
    return problems;
}

std::optional<RunFailure> appendingProblem(const std::string& folder) {
    const std::string dir = folder.empty() ? "." : folder;
    if (auto problem = platform::writableDirectoryProblem(dir)) return RunFailure{"cannot append in", dir, *problem};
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
        if (const auto problem = platform::appendTargetProblem(paths_[index])) {
            throw RunFailure{"cannot open", paths_[index], *problem};
        }
        if (platform::endsInsideALine(paths_[index])) record.insert(0, kLineEnd);
    }
    appendWhole(paths_[index], record);
}

}  // namespace quendra::conversion
