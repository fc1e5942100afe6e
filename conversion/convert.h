#pragma once

#include <string>

#include "conversion/writing/record_writer.h"
#include "conversion/run_options.h"
#include "conversion/run_outcome.h"

namespace quendra::conversion {

// Appends the records of the [vell] source at sourcePath to the region
// files in regionFolder ("" for the current folder), as options say. The
// folder and the region files there are checked before the first record: a
// file that cannot take records fails the run with nothing written. The
// outcome names the folder.
RunOutcome convertSource(const std::string& sourcePath, const std::string& regionFolder,
                         const RunOptions& options = {});

// Converts the source at sourcePath to its end, handing the records to
// writer (which may keep them anywhere, or only look at them; options'
// writer thread is not used). The outcome's regionFolder stays empty.
RunOutcome convertSourceWith(const std::string& sourcePath, RecordWriter& writer, const RunOptions& options = {});

}  // namespace quendra::conversion
