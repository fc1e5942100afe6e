#include "conversion/findings/sections_seen.h"

#include <gtest/gtest.h>

namespace quendra::conversion {
namespace {

// Keys that share their low bits all land on one slot at first and must be
// told apart by probing, also across the table's growth.
TEST(SectionsSeen, TellsEveryKeyApartThroughCollisionsAndGrowth) {
    SectionsSeen seen;
    constexpr std::uint64_t kCount = 5000;
    for (std::uint64_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(seen.firstLineOf(i << 32, static_cast<std::int64_t>(i + 1)), std::nullopt) << i;
    }
    for (std::uint64_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(seen.firstLineOf(i << 32, 999999), static_cast<std::int64_t>(i + 1)) << i;
    }
    EXPECT_EQ(seen.firstLineOf(7, 3), std::nullopt) << "a key never seen";
    EXPECT_EQ(seen.firstLineOf(7, 9), 3) << "the first line is kept, not the later one";
}

}  // namespace
}  // namespace quendra::conversion
