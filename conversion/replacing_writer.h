#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/interruption.h"
#include "conversion/record_writer.h"
#include "conversion/run_outcome.h"
#include "conversion/section_filter.h"
#include "platform/file.h"

namespace quendra::conversion {

// The records of a run that replaces the sections of the same name already
// in the region files. During the run each region's records go to a
// scratch file beside its region file, and only their section lines are
// kept in memory. When the run has ended, replaceFiles rewrites each region
// file the run wrote to: its earlier sections but those of the run's
// names, byte for byte and in their order, then the run's records in
// their order, through a new file put in the old one's place at once.
// Region files the run writes nothing to are not touched.
class ReplacingWriter : public RecordWriter {
public:
    // Notes what each region file in folder is now, to see later whether
    // another program changes it while the run works.
    ReplacingWriter(const std::string& folder, const Interruption* interruption);

    void write(const RecordInfo& info, std::string& record) override;

    // Rewrites the region files the run wrote to, and tells outcome which
    // were replaced and how many sections their records replaced. A file
    // that another program changed meanwhile is left as it is (the outcome
    // names it and fails), and so is every file after a failure, which the
    // outcome then names.
    void replaceFiles(RunOutcome& outcome);

private:
    struct RegionState {
        std::string path;
        platform::FileStamp stampAtStart;
        std::optional<platform::ScratchFile> records;
        SectionNames names;
    };

    platform::FileResult<bool> replaceFile(RegionState& region, std::int64_t& replaced);
    platform::FileStatus copyKeptSections(const RegionState& region, platform::FileReplacement& replacement,
                                          std::int64_t& replaced);

    const Interruption* interruption_;
    std::array<RegionState, kRegionCount> regions_;
};

}  // namespace quendra::conversion
