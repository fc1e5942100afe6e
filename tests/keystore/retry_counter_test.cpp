/*
 * Tests RetryCounter::perform. It keeps calling a step until the step returns true. All steps run
 * through one counter share its failure count, which allows 100 failures in total. The 101st
 * failure ends perform with false, and a thrown exception counts as a failure.
 */
#include "keystore/retry_counter.h"

#include <gtest/gtest.h>

#include <new>

#include "test_files.h"

namespace quendra::keystore {
namespace {

// A step that fails a fixed number of times, then succeeds.
struct FlakyStep {
    int failuresLeft;
    int attempts = 0;
    bool operator()() {
        ++attempts;
        // The post-decrement makes the first failuresLeft calls fail. With failuresLeft 2, the
        // calls return false, false and then true.
        return failuresLeft-- <= 0;
    }
};

struct RetryCase {
    std::string name;
    int firstStepFailures;
    int secondStepFailures;
    bool firstSucceeds;
    bool secondSucceeds;
    int secondAttempts;
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class RetryCounting : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryCounting, CountsFailuresOfAllStepsTogether) {
    const RetryCase& c = GetParam();
    RetryCounter retries;
    FlakyStep first{c.firstStepFailures};
    FlakyStep second{c.secondStepFailures};

    EXPECT_EQ(retries.perform(first), c.firstSucceeds);
    // The && skips the second step when the first one failed. That is why the row
    // HundredAndFirstFailureEnds expects zero second attempts.
    EXPECT_EQ(c.firstSucceeds && retries.perform(second), c.secondSucceeds);
    EXPECT_EQ(second.attempts, c.secondAttempts);
}

// In the shared rows, 60 failures plus 40 make 100 allowed failures, so the second step succeeds
// on its 41st attempt. With 60 plus 41, the 101st failure comes on that 41st attempt and perform
// returns false.
INSTANTIATE_TEST_SUITE_P(Cases, RetryCounting,
                         ::testing::Values(RetryCase{"NoFailures", 0, 0, true, true, 1},
                                           RetryCase{"HundredRetriesAllowed", 100, 0, true, true, 1},
                                           RetryCase{"HundredAndFirstFailureEnds", 101, 0, false, false, 0},
                                           RetryCase{"SharedAcrossStepsLastRetrySucceeds", 60, 40, true, true, 41},
                                           RetryCase{"SharedAcrossStepsOneTooMany", 60, 41, true, false, 41}),
                         testing::NameOf<RetryCase>);

// 101 attempts are the first call plus 100 retries.
TEST(RetryCounter, StepThatAlwaysFailsIsAttempted101Times) {
    RetryCounter retries;
    int attempts = 0;

    EXPECT_FALSE(retries.perform([&] {
        ++attempts;
        return false;
    }));
    EXPECT_EQ(attempts, 101);
}

TEST(RetryCounter, ExceptionCountsAsFailure) {
    RetryCounter retries;
    int attempts = 0;

    // The first two attempts throw and the third succeeds, so two failures are recorded.
    EXPECT_TRUE(retries.perform([&]() -> bool {
        if (++attempts < 3) throw std::bad_alloc();
        return true;
    }));
    EXPECT_EQ(retries.failures(), 2);
}

}  // namespace
}  // namespace quendra::keystore
