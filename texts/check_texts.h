#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/conversion_report.h"

namespace quendra::texts {

// One region file's line of a check: "us.dat: 41 records, 37 already there:
// converting again stores them twice".
std::string regionCheckLine(std::string_view fileName, std::int64_t records, std::int64_t alreadyThere);
// The line of a region file that could not be read to count its records:
// "us.dat: 2 records; cannot read it to count those already there: Permission denied".
std::string regionUncountedLine(std::string_view fileName, std::int64_t records, std::string_view reason);
// One region file's line of a replacing check: "us.dat: 4 records, would
// replace 3 sections".
std::string regionReplaceLine(std::string_view fileName, std::int64_t records, std::int64_t sectionsReplaced);
// The line of a region file a conversion would refuse:
// "jap.dat: 1 record; cannot be appended to: Is a directory".
std::string regionRefusedLine(std::string_view fileName, std::int64_t records, std::string_view reason);

// A check's first line: "codelist.inf: 6 records to append in out, nothing
// written; 7 cheats kept, 1 dropped; 31 lines read".
std::string checkSummaryLine(const std::string& source, const app::ConversionReport& report);
// A line per region file, each ended by a line feed.
std::string checkRegionLines(const app::ConversionReport& report);

// What was refused before the run: "source codelist.inf: is empty",
// "output directory /x: is not writable: Permission denied".
std::string refusalLine(const app::Refusal& refusal);

}  // namespace quendra::texts
