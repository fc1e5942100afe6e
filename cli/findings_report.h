#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/findings.h"

namespace quendra::cli {

// How many warnings a conversion prints; --check prints every one kept.
inline constexpr std::size_t kWarningsShown = 20;

// "SOURCE:LINE: warning: TEXT", or "SOURCE: warning: TEXT" for a finding
// about the whole source. The source's control bytes are escaped as the
// engine escapes those of titles; the text is as the engine made it.
std::string warningLine(const std::string& source, const conversion::Finding& finding);

// "quendra-convert: 23 warnings (20 cheats dropped, 3 games without cheats)".
std::string warningCount(const conversion::Findings& findings);

// Prints the first `shown` warnings kept, then "... and N more (quendra-convert
// --check lists them all)", then the count line; nothing when there are no
// findings.
void printWarnings(std::FILE* stream, const std::string& source, const conversion::Findings& findings,
                   std::size_t shown);

// Prints one warning line.
void printWarning(std::FILE* stream, const std::string& source, const conversion::Finding& finding);

// Prints the count line, when there are findings.
void printWarningCount(std::FILE* stream, const conversion::Findings& findings);

// One region file's line of --check: "us.dat: 41 records, 37 already there:
// converting again stores them twice".
std::string regionCheckLine(std::string_view fileName, std::int64_t records, std::int64_t alreadyThere);
// The line of a region file that could not be read to count its records:
// "us.dat: 2 records; cannot read it to count those already there: Permission denied".
std::string regionUncountedLine(std::string_view fileName, std::int64_t records, std::string_view reason);
// One region file's line of --check --replace: "us.dat: 4 records, would
// replace 3 sections".
std::string regionReplaceLine(std::string_view fileName, std::int64_t records, std::int64_t sectionsReplaced);
// The line of a region file a conversion would refuse:
// "jap.dat: 1 record; cannot be appended to: Is a directory".
std::string regionRefusedLine(std::string_view fileName, std::int64_t records, std::string_view reason);

}  // namespace quendra::cli
