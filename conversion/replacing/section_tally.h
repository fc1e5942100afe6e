#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "conversion/writing/record_writer.h"
#include "conversion/region.h"

namespace quendra::conversion {

// A record writer that writes nothing: it counts the records a run hands
// over, by region, and keeps the section line ("[SLUS_001.23]") of each
// with how many records share it, to tell which records a region file
// already holds.
class SectionTally : public RecordWriter {
public:
    void write(const RecordInfo& info, std::string& record) override;

    std::int64_t records(Region region) const { return records_[static_cast<std::size_t>(region)]; }
    // How many of region's records have a section of their name in the
    // region file at path (as SectionReader reads it); a missing or empty
    // file holds none.
    // Throws RunFailure when the file is there but cannot be read.
    std::int64_t alreadyIn(Region region, const std::string& path) const;
    // How many sections of the region file at path region's records would
    // replace: every section whose name is one of theirs. Throws RunFailure
    // as alreadyIn does.
    std::int64_t sectionsReplacedIn(Region region, const std::string& path) const;

private:
    std::array<std::unordered_map<std::string, std::int64_t>, kRegionCount> sections_;
    std::array<std::int64_t, kRegionCount> records_{};
};

}  // namespace quendra::conversion
