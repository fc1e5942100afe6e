#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/region.h"
#include "conversion/run_failure.h"
#include "conversion/run_outcome.h"

namespace quendra::app {

// What was refused before anything was read: nothing was written.
struct Refusal {
    enum class What { Source, Folder };
    What what = What::Source;
    std::string path;     // the source, or the folder (empty when it has no name yet)
    std::string reason;   // for a folder: "cannot create", ...; empty for a source
    std::string message;  // the system's message: "No such file or directory", "is empty"
};

// What a check found for one region file.
struct RegionCheck {
    enum class Finding {
        Counted,    // read: alreadyThere or sectionsReplaced tell what it holds
        Uncounted,  // could not be read to count: problem says why
        Refused,    // a run would fail on it before its first record: problem says why
    };
    Finding finding = Finding::Counted;
    std::int64_t records = 0;           // the records a run would write to it
    std::int64_t alreadyThere = 0;      // of them, those whose section the file holds already
    std::int64_t sectionsReplaced = 0;  // the sections a replacing run would replace
    std::string problem;
};

struct CheckReport {
    bool replacing = false;
    std::array<RegionCheck, conversion::kRegionCount> regions{};
    // Every region file a run would fail on, as that failure.
    std::vector<conversion::RunFailure> refusals;

    bool runWouldFail() const { return !refusals.empty(); }
};

// What became of a request: refused before the run, or the run's outcome
// (what was written, per region file, the failure, the findings), and for
// a check what it counted.
struct ConversionReport {
    std::optional<Refusal> refused;
    conversion::RunOutcome run;
    // The folder the run wrote in, or the check looked at.
    std::string folder;
    std::optional<CheckReport> check;

    // The request ran to its end: converted, or checked without a file a
    // run would fail on.
    bool succeeded() const { return !refused && run.ok() && !(check && check->runWouldFail()); }
};

}  // namespace quendra::app
