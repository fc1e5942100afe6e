#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "conversion/run_options.h"

namespace quendra::cli {

// The command line's progress: "Processing line N" on stderr as one line
// rewritten in place, ten times a second, only on a terminal.
class ConsoleProgress {
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    ConsoleProgress(std::FILE* stream, bool onTerminal) : stream_(stream), onTerminal_(onTerminal) {}
    ~ConsoleProgress() { clear(); }
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // What a run is given to tell its progress here: nothing off a terminal.
    conversion::RunProgress forRun();
    void show(std::int32_t line);
    // Removes the progress line, if one is shown.
    void clear();

private:
    std::FILE* stream_;
    bool onTerminal_;
    bool lineShown_ = false;
};

}  // namespace quendra::cli
