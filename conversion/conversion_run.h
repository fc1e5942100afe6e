#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/run_host.h"
#include "conversion/run_outcome.h"

namespace quendra::conversion {

// The state of one conversion run. Every run starts from these values.
struct RunState {
    std::string savedCaption;
    std::string appDir;  // always ends with the path separator
    std::int32_t lineNumber = 0;
    std::string gameName;
    std::string gameSerial;
    std::string cheatLines;  // the cheat block of the game being gathered
    std::int32_t cheatCount = 0;
    bool awaitingFirstCode = false;
    bool skipCheat = false;

    // The current cheat, so that dropping it restores the block exactly:
    // the block's length and count before its title line was taken, and
    // whether its own title or codes hold a "?".
    std::size_t cheatStart = 0;
    std::int32_t countBeforeCheat = 0;
    bool cheatHoldsQuestion = false;
};

// Thrown inside a run; the run turns it into a Failed outcome.
struct RunFailure {
    std::string reason;  // "cannot write", "line count exceeds ..."
    std::string file;
    std::string detail;  // the system's message, when there is one
};

// The line-by-line part of a run: takes the source's raw lines in order and
// appends a record to a region file at every game header line.
class ConversionRun {
public:
    ConversionRun(std::string appDir, RunHost& host);

    // One raw source line, without its line end. Throws RunFailure.
    void takeLine(std::string_view rawLine);

    const RunState& state() const { return state_; }
    // Writable so that tests can start from counters near their limits.
    RunState& state() { return state_; }
    const RunCounts& counts() const { return counts_; }

private:
    void headerStep(std::string_view line);
    void titleStep(std::string_view line);
    void codeStep(std::string_view line);
    void dropCurrentCheat();
    void showProgress();

    RunState state_;
    RunCounts counts_;
    RunHost& host_;
    std::string progressText_;
};

// "dir" with the path separator added when it does not end with one ("" stays "").
std::string withTrailingSeparator(std::string dir);

// The whole run behind the convert button: reads the host's path box,
// browses instead when it names no usable source, converts the source to
// its end and always gives the label its caption back.
RunOutcome runConversion(RunHost& host);

}  // namespace quendra::conversion
