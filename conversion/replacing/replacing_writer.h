#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/interruption.h"
#include "conversion/writing/record_writer.h"
#include "conversion/run_outcome.h"
#include "conversion/replacing/section_reader.h"
#include "platform/file.h"

namespace quendra::conversion {

// The records of a run that replaces the sections of the same name already
// in the region files. During the run each region's records go to a
// scratch file beside its region file, and only their section names are
// kept in memory. When the run has ended, replaceFiles rewrites each region
// file the run wrote to: its earlier sections but those of the run's
// names, byte for byte and in their order, then the run's records in
// their order, through a new file put in the old one's place at once.
// Region files the run writes nothing to are not touched.
class ReplacingWriter : public RecordWriter {
public:
    ReplacingWriter(const std::string& folder, const Interruption* interruption);

    void write(const RecordInfo& info, std::string& record) override;

    // Rewrites the region files the run wrote to, and tells outcome which
    // were replaced and how many sections their records replaced. The caller
    // holds the folder's lock alone, so no other Quendra run writes there
    // meanwhile; a file that another program changed between its reading
    // and its replacement is left as that program left it (the outcome
    // names it), and so is every file after a failure or an interruption,
    // which the outcome then names.
    void replaceFiles(RunOutcome& outcome);

protected:
    // Called for each file once its new version is on the disk, before the
    // old one is looked at a last time and the new one put in its place:
    // where tests act as another program would.
    virtual void beforePuttingInPlace(Region) {}

private:
    struct RegionState {
        std::string path;
        std::optional<platform::ScratchFile> records;
        SectionNames names;
    };

    enum class Fate { Replaced, ChangedMeanwhile, Interrupted };

    // Throws RunFailure when the file cannot be read or its new version
    // cannot be written or put in place.
    Fate replaceFile(Region region, std::int64_t& replaced);
    void copyKeptSections(const RegionState& region, platform::FileReplacement& replacement, std::int64_t& replaced);
    void copyRecords(RegionState& region, platform::FileReplacement& replacement);
    bool interrupted() const { return interruption_ != nullptr && interruption_->requested(); }

    const Interruption* interruption_;
    std::array<RegionState, kRegionCount> regions_;
};

}  // namespace quendra::conversion
