#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/findings/findings.h"

namespace quendra::texts {

// "SOURCE:LINE: warning: TEXT", or "SOURCE: warning: TEXT" for a finding
// about the whole source. The source's control bytes are escaped as the
// engine escapes those of titles; the text is as the engine made it.
std::string warningLine(const std::string& source, const conversion::Finding& finding);

// Warning lines about one source, its name escaped once.
class WarningLines {
public:
    explicit WarningLines(const std::string& source);
    std::string lineFor(const conversion::Finding& finding) const;

private:
    std::string shownSource_;
};

// "quendra-convert: 23 warnings (20 cheats dropped, 3 games without cheats)".
std::string warningCount(const conversion::Findings& findings);

// After the warnings shown: "... and 3 more (quendra-convert --check lists
// them all)".
std::string moreWarningsLine(std::int64_t more);

// Short names for the kinds, plural as counted: "cheats dropped",
// "games without a serial".
std::string describeCount(conversion::FindingKind kind, std::int64_t count);

// One line for people per kind of finding the run made, with its count and
// first line, in the order of the kinds: `2 cheats dropped (they hold "?"),
// the first at line 9`, `the last game (line 40) was not written: the source
// ends without .end`. The findings about the whole source give their own text.
std::vector<std::string> describeKinds(const conversion::Findings& findings);

}  // namespace quendra::texts
