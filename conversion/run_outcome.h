#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/findings/findings.h"
#include "conversion/region.h"
#include "conversion/run_failure.h"

namespace quendra::conversion {

struct RunCounts {
    std::int32_t linesRead = 0;
    // Records appended, indexed by Region.
    std::array<std::int64_t, kRegionCount> recordsWritten{};
    std::int64_t cheatsKept = 0;     // cheats of the records written
    std::int64_t cheatsDropped = 0;  // cheats dropped for holding "?"

    std::int64_t totalRecords() const;
};

// What a replacing run did to one region file.
enum class RegionFate {
    Untouched,         // the run wrote nothing to it, or stopped before its turn: left as it was
    Replaced,          // rewritten: the run's records in place of the sections of their names
    ChangedMeanwhile,  // another program changed it while the run worked: left as that program left it
};

struct ReplaceReport {
    std::array<RegionFate, kRegionCount> fate{};
    // Earlier sections the run's records replaced, per region file.
    std::array<std::int64_t, kRegionCount> sectionsReplaced{};

    std::int64_t totalSectionsReplaced() const;
};

enum class RunStatus {
    Converted,    // the source was read to its end
    NoSource,     // the path named no usable source: nothing was read or written
    Failed,       // the run stopped at a failure; records written before it stay
    Interrupted,  // the run was asked to stop; records written before it stay whole
};

struct RunOutcome {
    RunStatus status = RunStatus::Converted;
    RunCounts counts;
    // Only for Failed and Interrupted: what went wrong ("cannot write"), the
    // source line the run had reached (0 before the first line), the file
    // concerned and the system's message, when there is one.
    std::string reason;
    std::int32_t line = 0;
    std::string file;
    std::string detail;
    // The folder the run appended in (empty when it failed before choosing one).
    std::string regionFolder;
    // For a run whose records replace the sections of the same name in the
    // region files: what became of each file.
    std::optional<ReplaceReport> replace;
    // What the run left out, as far as it read.
    Findings findings;

    bool ok() const { return status == RunStatus::Converted || status == RunStatus::NoSource; }
    bool replacing() const { return replace.has_value(); }
};

// Makes outcome a Failed one (Interrupted when the failure says so) for
// failure; a failure that names no file names the source.
void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source);

}  // namespace quendra::conversion
