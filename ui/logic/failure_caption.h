#pragma once

#include <string>

#include "conversion/run_outcome.h"

namespace quendra::ui {

// The short text that the description label shows after a failed run, for
// example "Failed at line 1234: cannot write us.dat". The file is named
// without its directory; the full story goes into the label's tool tip.
std::string failureCaption(const conversion::RunOutcome& outcome);

}  // namespace quendra::ui
