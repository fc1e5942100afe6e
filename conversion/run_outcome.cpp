/*
 * Turns a RunFailure into a Failed or Interrupted outcome, and sums the per-region counts of
 * records written and sections replaced.
 */
#include "conversion/run_outcome.h"

#include <utility>

namespace quendra::conversion {

void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source) {
    outcome.status = failure.interrupted ? RunStatus::Interrupted : RunStatus::Failed;
    outcome.reason = std::move(failure.reason);
    // An interrupted failure keeps its own file, which is empty, and a failed one with no file
    // names the source.
    outcome.file = failure.file.empty() && !failure.interrupted ? source : std::move(failure.file);
    outcome.detail = std::move(failure.detail);
}

std::int64_t RunCounts::totalRecords() const {
    std::int64_t total = 0;
    for (const auto records : recordsWritten) total += records;
    return total;
}

std::int64_t ReplaceReport::totalSectionsReplaced() const {
    std::int64_t total = 0;
    for (const auto sections : sectionsReplaced) total += sections;
    return total;
}

}  // namespace quendra::conversion
