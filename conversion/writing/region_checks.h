#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion/run_failure.h"

namespace quendra::conversion {

// What a run checks in its region folder before its first record, so that
// a file it would fail on fails it with nothing written anywhere.

// What keeps a run from writing in folder at all: the folder cannot take
// new files.
std::optional<RunFailure> folderProblem(const std::string& folder, bool replacing = false);

// Every region file in folder that a run appending to it (or replacing it)
// would fail on, as that failure: a directory, a FIFO, a file the user may
// not write, a link whose file cannot be made; replacing, also one that is
// not a regular file, cannot be read, or cannot be put anew in its place.
// Writes and creates nothing; a missing folder holds no such file.
std::vector<RunFailure> regionFileProblems(const std::string& folder, bool replacing = false);

}  // namespace quendra::conversion
