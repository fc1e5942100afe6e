/*
 * Checks CaselessFinder::findIn against a table of rows. Each row gives a pattern, a text and a
 * start offset, and expects the offset of the first match at or after that start, or npos. Only
 * A-Z and a-z fold to each other; every other byte must match exactly.
 */
#include "keystore/caseless_find.h"

#include <gtest/gtest.h>

#include <string>

#include "test_files.h"

namespace quendra::keystore {
namespace {

struct FindCase {
    std::string name;
    std::string pattern;
    std::string text;
    std::size_t from;
    std::size_t expected;
    // gtest prints a parameter through PrintTo, so a failing row is reported by its name instead
    // of its raw bytes.
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

constexpr auto npos = std::string_view::npos;

class CaselessFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(CaselessFind, FindsFirstMatch) {
    const FindCase& c = GetParam();
    EXPECT_EQ(CaselessFinder(c.pattern).findIn(c.text, c.from), c.expected);
}

// In RestartAfterPartialMatch, "aa" matches at offset 0 and then 'a' fails against 'b'. The hit at
// 1 overlaps that failed attempt, so a search that resumed after the bytes it had already read
// would miss it. OverlappingBorder traces the same way: "aba" matches at 0, then fails at 3.
// FromPastEnd starts at 2 on a 1-byte text and must give npos.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaselessFind,
    ::testing::Values(
        FindCase{"Exact", "[Paths]\r", "x[Paths]\r\n", 0, 1}, FindCase{"UpperInText", "[paths]\r", "[PATHS]\r", 0, 0},
        FindCase{"UpperInPattern", "\r\nKEY=", "[a]\r\nkey=1", 0, 3}, FindCase{"FirstOfSeveral", "ab", "xxABxab", 0, 2},
        FindCase{"FromSkipsEarlierMatch", "ab", "abxab", 1, 3}, FindCase{"NotFound", "abc", "ababab", 0, npos},
        FindCase{"PatternLongerThanText", "abcd", "abc", 0, npos},
        FindCase{"RestartAfterPartialMatch", "aab", "aaab", 0, 1},
        FindCase{"OverlappingBorder", "abab", "abaabab", 0, 3}, FindCase{"BorderAcrossCase", "AaAb", "aaaAab", 0, 2},
        FindCase{"MatchAtEnd", "\r\n", "abc\r\n", 0, 3}, FindCase{"BracketIsNotBrace", "[", "{", 0, npos},
        FindCase{"AtIsNotBacktick", "@", "`", 0, npos}, FindCase{"Latin1CapitalNotFolded", "\xC4", "\xE4", 0, npos},
        FindCase{"HighBytesExact", "\xC4", "a\xC4", 0, 1}, FindCase{"FromPastEnd", "a", "a", 2, npos}),
    testing::NameOf<FindCase>);

}  // namespace
}  // namespace quendra::keystore
