#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conversion/findings.h"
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
    // A run whose records replace the sections of the same name in the
    // region files: per region file, whether it was rewritten, whether
    // another program changed it meanwhile (it was then left as it was),
    // and how many earlier sections the run's records replaced.
    bool replacing = false;
    std::array<bool, kRegionCount> fileReplaced{};
    std::array<bool, kRegionCount> changedMeanwhile{};
    std::array<std::int64_t, kRegionCount> sectionsReplaced{};
    // What the run left out, as far as it read.
    Findings findings;

    bool ok() const { return status == RunStatus::Converted || status == RunStatus::NoSource; }
    // One line for people: "line 12: cannot write /x/us.dat: No space left on device";
    // without the line for a failure found before the first line was read.
    std::string describeFailure() const;
    // What a failed or interrupted run had appended before it stopped, so
    // that nobody runs it again unawares: "2 records appended before the
    // failure: pale.dat 1, us.dat 1", "no record appended before the
    // interrupt". For a replacing run, which files were replaced and which
    // were left as they were.
    std::string describeAppendedBeforeFailure() const;
    // Where the records went and how many, for people: "3 records appended
    // in /home/ann/.local/share/quendra: pale.dat 1, jap.dat 1, us.dat 1";
    // for a replacing run "3 records written, 2 replaced in ...".
    std::string describeSuccess() const;
};

// Makes outcome a Failed one (Interrupted when the failure says so) for
// failure; a failure that names no file names the source.
void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source);

}  // namespace quendra::conversion
