#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>

#include "conversion/findings/findings.h"
#include "conversion/interruption.h"
#include "conversion/progress_rate.h"

namespace quendra::conversion {

// Whether records can be written on a thread of their own beside the
// parsing (builds without threads, such as the web page's, write in turn).
#ifdef QUENDRA_WRITER_THREAD
inline constexpr bool kWriterThreadBuiltIn = true;
#else
inline constexpr bool kWriterThreadBuiltIn = false;
#endif

// How a run tells the source line it has reached (counted as the run counts
// lines), at its title lines: the first at once, then at most once per
// interval, and the last one when the source ends. The clock is read only
// every few hundred title lines, so that telling costs the run nothing
// measurable.
struct RunProgress {
    std::function<void(std::int32_t line)> reached;  // empty: the run tells nothing
    std::chrono::milliseconds interval{100};
    ProgressRate::Clock clock = &std::chrono::steady_clock::now;
};

// The highest line number and cheat number a run counts to: past either it
// fails ("line count exceeds 2147483647").
struct RunLimits {
    std::int32_t lines = std::numeric_limits<std::int32_t>::max();
    std::int32_t cheats = std::numeric_limits<std::int32_t>::max();
};

struct RunOptions {
    // Write the records on a second thread while the next game is parsed.
    // Output, failure rules and outcome are the same either way. Ignored
    // when kWriterThreadBuiltIn is false.
    bool writerThread = kWriterThreadBuiltIn;
    // Set from outside (a signal handler) to stop the run between two
    // records; the outcome is then Interrupted.
    const Interruption* interruption = nullptr;
    RunProgress progress;
    // Handed every finding as it is made (see Findings::streamTo).
    Findings::Stream findingsStream;
    RunLimits limits;
    // The run's records replace the sections of the same name already in
    // the region files (see ReplacingWriter) instead of being appended.
    bool replace = false;
    // Told once when the run has to wait for another Quendra run to finish
    // writing in its folder (see lockRegionFolder).
    std::function<void()> waitingForFolder;
};

}  // namespace quendra::conversion
