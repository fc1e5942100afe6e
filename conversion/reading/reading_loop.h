#pragma once

#include <string>

#include "conversion/records/conversion_run.h"
#include "conversion/run_outcome.h"
#include "conversion/reading/source_reader.h"

namespace quendra::conversion {

// Feeds every line of reader to run, then waits for the writes, and turns
// what went wrong (a failure of the run's own, of the reading, or of a
// record written on the writer thread) into a Failed or Interrupted
// outcome naming sourceName. The records handed over before a failure of
// the run's own are still written; a failure among them comes first.
RunOutcome convertLines(ConversionRun& run, SourceReader& reader, const std::string& sourceName);

}  // namespace quendra::conversion
