#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "conversion/findings/findings.h"

namespace quendra::cli {

// How many warnings a conversion prints; --check prints every one kept.
inline constexpr std::size_t kWarningsShown = 20;

// Prints the first `shown` warnings kept, then "... and N more (quendra-convert
// --check lists them all)", then the count line; nothing when there are no
// findings.
void printWarnings(std::FILE* stream, const std::string& source, const conversion::Findings& findings,
                   std::size_t shown);

// Prints the count line, when there are findings.
void printWarningCount(std::FILE* stream, const conversion::Findings& findings);

}  // namespace quendra::cli
