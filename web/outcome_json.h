#pragma once

#include <string>

#include "conversion/run_outcome.h"

namespace quendra::web {

// The outcome of a run as the JSON object that quendra_convert returns.
std::string outcomeJson(const conversion::RunOutcome& outcome);

}  // namespace quendra::web
