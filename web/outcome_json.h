#pragma once

#include <string>

#include "conversion/run_outcome.h"

namespace quendra::web {

// The outcome of a run as the JSON object that quendra_convert returns
// (its shape is documented in quendra_web.h).
std::string outcomeJson(const conversion::RunOutcome& outcome);

// The region files' names as a JSON array, in the engine's order.
std::string regionFilesJson();

}  // namespace quendra::web
