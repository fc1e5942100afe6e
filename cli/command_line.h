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

// Why path cannot serve as the source ("no such file", "is empty", ...),
// or empty text when it can.
std::string sourceProblem(const std::string& path);

// Why dir cannot take the region files, or empty text when it can.
std::string outputDirProblem(const std::string& dir);

// The directory of the running executable.
std::string executableDirectory();

}  // namespace quendra::cli
