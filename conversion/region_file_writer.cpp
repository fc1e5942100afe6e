#include "conversion/region_file_writer.h"

#include "conversion/game_record.h"

namespace quendra::conversion {

RegionFileWriter::RegionFileWriter(const std::string& dir) {
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        paths_[i] = dir + std::string(regionInfo(static_cast<Region>(i)).fileName);
    }
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
    appendWhole(pathOf(info.region), record);
}

}  // namespace quendra::conversion
