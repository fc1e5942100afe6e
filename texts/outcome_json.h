#pragma once

#include <string>

#include "app/conversion_report.h"
#include "texts/page_texts.h"

namespace quendra::texts {

// The report of a run as the JSON object the page reads (its shape is
// documented in web/quendra_web.h); with the page's folder mode, what it
// did with each region file after the engine finished.
std::string outcomeJson(const app::ConversionReport& report, const FolderResults* folder = nullptr);

// leftOutLines as a JSON array.
std::string leftOutJson(const std::vector<std::string>& ignored, const std::vector<LeftOutFile>& replaced);

// The region files' names as a JSON array, in the engine's order.
std::string regionFilesJson();

}  // namespace quendra::texts
