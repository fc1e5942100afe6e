#pragma once

#include <string>

#include "app/conversion_report.h"

namespace quendra::texts {

// The report of a run as the JSON object the page reads (its shape is
// documented in web/quendra_web.h).
std::string outcomeJson(const app::ConversionReport& report);

// The region files' names as a JSON array, in the engine's order.
std::string regionFilesJson();

}  // namespace quendra::texts
