#pragma once

#include <string>

#include "conversion/run_outcome.h"

namespace quendra::ui {

// Where a successful run put its records, for the description label's tool
// tip: "3 records appended in DIR: pale.dat 1, jap.dat 1, us.dat 1".
std::string successToolTip(const conversion::RunOutcome& outcome, const std::string& directory);

}  // namespace quendra::ui
