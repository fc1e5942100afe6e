#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendra::cli {

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;  // the summary only, no findings
    bool check = false;    // read the source and the region files, write nothing
    bool replace = false;  // the run's records replace the sections of their names
    std::optional<std::string> outDir;
    std::string source;
};

struct ParseResult {
    Options options;
    std::string error;  // non-empty: bad usage, with the reason
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace quendra::cli
