/*
 * Tests ProgressRate, which decides whether a progress display is due by reading the time through
 * the lambda it is given, so each test moves a local now by hand. due only asks, takeTurn asks
 * and, when due, records that moment as shown, markShown records it outright, and restart makes
 * the next call due at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "conversion/progress_rate.h"

namespace quendra::conversion {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ProgressRate, TheFirstIsDueThenOnePerInterval) {
    struct Case {
        int readAtMs;
        bool due;
    };
    const struct {
        int intervalMs;
        std::vector<Case> reads;
    } rates[] = {
        // A window's label: about thirty a second.
        {33,
         {{1000, true},  // the first is always due, however late
          {1001, false},
          {1032, false},
          {1033, true},
          {1034, false},
          {1100, true},
          {1132, false},
          {1200, true}}},
        // A terminal's progress line: ten a second.
        {100, {{0, true}, {99, false}, {100, true}, {150, false}, {250, true}}},
    };
    // Each rate starts from a fresh ProgressRate, and the interval counts from the last turn
    // taken, not from a fixed grid: at 33 ms, 1132 is only 32 ms after 1100 and not due, while
    // 1033 is exactly 33 ms after 1000 and is.
    for (const auto& rate : rates) {
        Clock::time_point now{};
        ProgressRate progress(milliseconds(rate.intervalMs), [&] { return now; });
        for (const auto& read : rate.reads) {
            now = Clock::time_point(milliseconds(read.readAtMs));
            EXPECT_EQ(progress.due(), read.due) << rate.intervalMs << " ms, at " << read.readAtMs << " ms";
            EXPECT_EQ(progress.takeTurn(), read.due) << rate.intervalMs << " ms, at " << read.readAtMs << " ms";
        }
    }
}

TEST(ProgressRate, DueDoesNotTakeTheTurnAndMarkShownDoes) {
    Clock::time_point now{milliseconds(500)};
    ProgressRate rate(milliseconds(100), [&] { return now; });
    EXPECT_TRUE(rate.due());
    EXPECT_TRUE(rate.due()) << "asking is not showing";
    rate.markShown();
    EXPECT_FALSE(rate.due());
    now += milliseconds(100);
    EXPECT_TRUE(rate.due());
}

TEST(ProgressRate, ARestartMakesTheNextDueAtOnce) {
    Clock::time_point now{milliseconds(500)};
    ProgressRate rate(milliseconds(33), [&] { return now; });
    ASSERT_TRUE(rate.takeTurn());
    ASSERT_FALSE(rate.takeTurn());
    rate.restart();
    EXPECT_TRUE(rate.takeTurn());
}

}  // namespace
}  // namespace quendra::conversion
