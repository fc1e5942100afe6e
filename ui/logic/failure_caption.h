#pragma once

#include <string>

#include "conversion/run_outcome.h"

namespace quendra::ui {

// The short form of a failed run that a window's description label shows,
// for example "Failed at line 1234: cannot write us.dat": the file is named
// without its directory; the full story is the outcome's describeFailure().
std::string failureCaption(const conversion::RunOutcome& outcome);

}  // namespace quendra::ui
