#include "conversion/region_file_writer.h"

#include "conversion/game_record.h"
#include "conversion/line_rules.h"
#include "platform/file.h"

namespace quendra::conversion {

std::string withTrailingSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != platform::kPathSeparator) dir += platform::kPathSeparator;
    return dir;
}

RegionFileWriter::RegionFileWriter(const std::string& folder) {
    const std::string dir = withTrailingSeparator(folder);
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        paths_[i] = dir + std::string(regionInfo(static_cast<Region>(i)).fileName);
    }
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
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
