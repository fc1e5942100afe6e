#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendra::cli {

struct Options {
    bool help = false;
    bool version = false;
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
