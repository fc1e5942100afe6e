/*
 * Feeds lines one at a time to ConversionRun::takeLine and checks the RunState it gathers: the
 * cheat block text, the cheat count, whether the current cheat still awaits its first code, and
 * whether it is being skipped for a "?". Parameterized cases cover each kind of line and the
 * question mark rule. Further tests check progress reporting through RunOptions.progress,
 * including a fake clock. Others check what ending a game writes through RegionFileWriter and what
 * run.counts() records. The last tests check the line and cheat limits that raise RunFailure.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "conversion/records/conversion_run.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion_test_support.h"

namespace quendra::conversion {
namespace {

using testing::TempDir;

// Expected values of the four RunState fields a case checks, held as plain types so they compare
// directly.
struct Gathered {
    std::string cheatLines;
    std::int32_t cheatCount;
    bool awaitingFirstCode;
    bool skipCheat;
};

// One parameterized case; name becomes the test's name suffix through the lambda given to each
// instantiation.
struct StateCase {
    const char* name;
    std::vector<std::string> lines;
    Gathered after;
};

class StateAfterLines : public ::testing::TestWithParam<StateCase> {};

// Each case starts from a fresh run over an empty temporary folder and checks only the state after
// its last line; whatever a header or .end line writes lands in that folder.
TEST_P(StateAfterLines, GathersTheCheatBlock) {
    const StateCase& c = GetParam();
    TempDir dir;
    RegionFileWriter files(dir.str());
    ConversionRun run(files);
    for (const auto& line : c.lines) run.takeLine(line);
    const RunState& state = run.state();
    EXPECT_EQ(state.cheatLines.view(), c.after.cheatLines);
    EXPECT_EQ(state.cheatCount, c.after.cheatCount);
    EXPECT_EQ(state.awaitingFirstCode, c.after.awaitingFirstCode);
    EXPECT_EQ(state.skipCheat, c.after.skipCheat);
    EXPECT_GE(state.cheatCount, 0);
}

const char* const kHeader = "#Game#SLUS-00001";

// A game of `count` cheats "T1", "T2", ... with one code each, and the
// block it gathers: the cheat numbers run to two and three digits.
StateCase manyCheats(const char* name, int count) {
    // The header starts the game with an empty block; awaitingFirstCode ends false because every
    // cheat gets its code.
    StateCase c{name, {kHeader}, {"", count, false, false}};
    for (int number = 1; number <= count; ++number) {
        const std::string n = std::to_string(number);
        c.lines.push_back("\"T" + n);
        c.lines.push_back(n);
        // A title after an earlier cheat's code first closes that code line, so two cheats give
        // "d1=T1\r\nc1=1\r\nd2=T2\r\nc2=2", with the last code left without a line end.
        c.after.cheatLines += (number > 1 ? "\r\nd" : "d") + n + "=T" + n + "\r\nc" + n + "=" + n;
    }
    return c;
}

// A title line starting with '"' adds dN=, the rest of the line with its quotes, and a line end.
// The first code adds cN= and the code with outer spaces trimmed; later codes add a comma and the
// code. Lines starting with ';', a tab or a letter are ignored, and so are blank ones. Codes
// before any title go under c0, or after a bare comma before any header. A header or " .end "
// (case matters, blanks do not) empties the block and the count.
INSTANTIATE_TEST_SUITE_P(
    EachKindOfLine, StateAfterLines,
    ::testing::Values(
        StateCase{"nothing", {}, {"", 0, false, false}}, StateCase{"header", {kHeader}, {"", 0, true, false}},
        StateCase{"title", {kHeader, "\"Lives"}, {"d1=Lives\r\n", 1, true, false}},
        StateCase{"empty_title", {kHeader, "\""}, {"d1=\r\n", 1, true, false}},
        StateCase{"title_keeps_quotes", {kHeader, "\"\"A\" b\""}, {"d1=\"A\" b\"\r\n", 1, true, false}},
        StateCase{"first_code", {kHeader, "\"L", "8001 0001"}, {"d1=L\r\nc1=8001 0001", 1, false, false}},
        StateCase{"second_code",
                  {kHeader, "\"L", "8001 0001", "  8002 0002  "},
                  {"d1=L\r\nc1=8001 0001,8002 0002", 1, false, false}},
        StateCase{"second_title", {kHeader, "\"L", "8001", "\"M"}, {"d1=L\r\nc1=8001\r\nd2=M\r\n", 2, true, false}},
        StateCase{"two_titles_in_a_row", {kHeader, "\"L", "\"M", "1"}, {"d1=L\r\n\r\nd2=M\r\nc2=1", 2, false, false}},
        StateCase{"ignored_and_empty_lines",
                  {kHeader, "\"L", "; note", "", "   ", "\t1", "a1", "1"},
                  {"d1=L\r\nc1=1", 1, false, false}},
        StateCase{"codes_before_first_title", {kHeader, "1", "2"}, {"c0=1,2", 0, false, false}},
        StateCase{"codes_before_first_title_then_title",
                  {kHeader, "1", "\"A", "2"},
                  {"c0=1\r\nd1=A\r\nc1=2", 1, false, false}},
        StateCase{"codes_before_any_header", {"1", "2"}, {",1,2", 0, false, false}}, manyCheats("ten_cheats", 10),
        manyCheats("hundred_cheats", 100),
        StateCase{"end_marker_is_a_header", {kHeader, "\"L", "1", " .end "}, {"", 0, true, false}},
        StateCase{"upper_case_end_is_ignored", {kHeader, "\"L", "1", ".END"}, {"d1=L\r\nc1=1", 1, false, false}},
        StateCase{"header_mid_cheat", {kHeader, "\"L", "1", "#Next#SLUS-2", "2"}, {"c0=2", 0, false, false}}),
    [](const auto& test) { return std::string(test.param.name); });

// Dropping a cheat that holds "?" puts the block back to what it was before
// that cheat's title line; only the cheat's own title and codes count.
INSTANTIATE_TEST_SUITE_P(
    QuestionMarkRule, StateAfterLines,
    ::testing::Values(
        StateCase{"in_first_cheat_code", {kHeader, "\"L", "80 ??"}, {"", 0, false, true}},
        StateCase{"on_an_ignored_line_of_the_cheat",
                  {kHeader, "\"L", "; why?", "1", "a?", "2"},
                  {"d1=L\r\nc1=1,2", 1, false, false}},
        StateCase{"later_codes_ignored", {kHeader, "\"L", "80 ??", "81"}, {"", 0, false, true}},
        StateCase{"in_third_cheat",
                  {kHeader, "\"A", "1", "\"B", "2", "3", "\"C", "4 ?", "5"},
                  {"d1=A\r\nc1=1\r\nd2=B\r\nc2=2,3", 2, false, true}},
        StateCase{"in_second_code", {kHeader, "\"A", "1", "\"B", "2", "3?"}, {"d1=A\r\nc1=1", 1, false, true}},
        StateCase{"next_title_takes_the_number_again",
                  {kHeader, "\"A", "1", "\"B", "2?", "\"C", "3"},
                  {"d1=A\r\nc1=1\r\nd2=C\r\nc2=3", 2, false, false}},
        StateCase{"in_title_drops_at_first_code", {kHeader, "\"A", "1", "\"B?", "2"}, {"d1=A\r\nc1=1", 1, false, true}},
        StateCase{
            "codeless_title_with_mark_stays", {kHeader, "\"A?", "\"B"}, {"d1=A?\r\n\r\nd2=B\r\n", 2, true, false}},
        // The codeless cheat keeps its "?" in the block, but later cheats
        // of the game no longer drop because of it.
        StateCase{"codeless_mark_does_not_drop_later_cheats",
                  {kHeader, "\"A?", "\"B", "2", "\"C", "3"},
                  {"d1=A?\r\n\r\nd2=B\r\nc2=2\r\nd3=C\r\nc3=3", 3, false, false}},
        StateCase{"after_codeless_first_cheat", {kHeader, "\"A", "\"B", "2?"}, {"d1=A\r\n", 1, false, true}},
        StateCase{"codes_before_first_title", {kHeader, "1", "2?", "3"}, {"", 0, false, true}},
        StateCase{
            "codes_before_first_title_then_title", {kHeader, "1", "2?", "\"A", "3"}, {"d1=A\r\nc1=3", 1, false, false}},
        // Before any header the block is shorter than any key: the count
        // never goes negative and the block is simply emptied.
        StateCase{"codes_before_any_header", {"1?"}, {"", 0, false, true}},
        StateCase{"codes_before_any_header_then_title", {"1", "2?", "\"T", "3"}, {"d1=T\r\nc1=3", 1, false, false}},
        StateCase{"header_clears_skip", {kHeader, "\"A", "1?", "#G2#SLUS-2", "2"}, {"c0=2", 0, false, false}}),
    [](const auto& test) { return std::string(test.param.name); });

// Progress is told on title lines only, with the run's line number; a run
// told to tell nothing is the same otherwise.
TEST(ConversionRun, ProgressOnTitleLinesOnlyWithThePhysicalLineNumber) {
    // The same eight lines run once with a progress callback and once without; only what is told
    // may differ.
    for (const bool tells : {true, false}) {
        TempDir dir;
        std::vector<std::int32_t> told;
        RunOptions options;
        // An interval of zero lets every title line be told.
        if (tells) options.progress = {[&](std::int32_t line) { told.push_back(line); }, std::chrono::milliseconds(0)};
        RegionFileWriter files(dir.str());
        ConversionRun run(files, options);
        for (const char* line : {kHeader, "", "; x", "   ", "\"Fifth", "1", "#G#SLUS-2", "\"Eighth"}) {
            run.takeLine(line);
        }
        EXPECT_EQ(told, tells ? (std::vector<std::int32_t>{5, 8}) : std::vector<std::int32_t>());
        EXPECT_EQ(run.state().lineNumber, 8);
        EXPECT_EQ(run.state().cheatLines.view(), "d1=Eighth\r\n");
    }
}

// A clock read every few hundred title lines, progress told at most once
// per interval, the first title line at once and the last one at the end.
TEST(ConversionRun, ProgressIsToldAtALimitedRate) {
    TempDir dir;
    std::vector<std::int32_t> told;
    std::chrono::steady_clock::time_point now{};
    int clockReads = 0;
    RunOptions options;
    // Each read advances the fake time by 10 ms, so the test fixes how much time passes between
    // reads and counts how often the run reads.
    options.progress = {[&](std::int32_t line) { told.push_back(line); }, std::chrono::milliseconds(33),
                        [&] {
                            ++clockReads;
                            return now += std::chrono::milliseconds(10);
                        }};
    RegionFileWriter files(dir.str());
    ConversionRun run(files, options);
    run.takeLine(kHeader);
    constexpr int kTitles = 10000;
    for (int title = 0; title < kTitles; ++title) run.takeLine("\"T");
    // finishSource tells the last title line even though its interval has not passed.
    run.finishSource();
    // The clock is read once per 256 title lines, rounding up: 10000 titles give 40 reads.
    EXPECT_EQ(clockReads, (kTitles + 255) / 256);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), 2);
    EXPECT_EQ(told.back(), kTitles + 1) << "the last title line";
    // Ten milliseconds a read, 33 between two: every fourth read.
    EXPECT_EQ(told.size(), static_cast<std::size_t>(clockReads + 3) / 4 + 1);
}

TEST(ConversionRun, HeaderWithoutSerialClearsIt) {
    TempDir dir;
    RegionFileWriter files(dir.str());
    ConversionRun run(files);
    // The second header has no serial, so its game is not written when .end finishes it.
    for (const char* line : {"#First#SLUS-00001", "\"A", "1", "#Second, no serial", "\"B", "2", ".end"}) {
        run.takeLine(line);
    }
    EXPECT_EQ(run.state().gameSerial, "");
    // Only the first game reached us.dat; the second was never filed under its serial.
    EXPECT_EQ(testing::readBytes(dir.file("us.dat")),
              "[SLUS_000.01]\r\nt=US\r\nn=First\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n");
    // recordsWritten is indexed by the Region value.
    EXPECT_EQ(run.counts().recordsWritten[static_cast<std::size_t>(Region::Us)], 1);
}

TEST(ConversionRun, EmptySerialOrEmptyBlockWritesNothing) {
    TempDir dir;
    RegionFileWriter files(dir.str());
    ConversionRun run(files);
    // The first game has an empty serial and is not written. The second has a serial, but its only
    // cheat holds "?" and is dropped, which leaves an empty block. No region file is even created.
    for (const char* line : {"#Sample Game##", "\"A", "1", "#All dropped#SLES-1", "\"B", "1?", ".end"}) {
        run.takeLine(line);
    }
    EXPECT_TRUE(testing::filesIn(dir.path()).empty());
    EXPECT_EQ(run.counts().totalRecords(), 0);
    EXPECT_EQ(run.counts().cheatsDropped, 1);
}

// The counters stop at their limits (2147483647 unless the run is given
// lower ones, as here, to reach them).
TEST(ConversionRun, LineCounterAtItsLimitFails) {
    TempDir dir;
    RegionFileWriter files(dir.str());
    RunOptions options;
    options.limits.lines = 3;
    ConversionRun run(files, options);
    // Three lines reach the limit exactly without failing.
    for (int line = 0; line < 3; ++line) run.takeLine("");
    EXPECT_EQ(run.state().lineNumber, 3);
    try {
        // The fourth line fails and leaves lineNumber at 3, so the counter is never moved past its
        // limit.
        run.takeLine("");
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.reason, "line count exceeds 3");
    }
    EXPECT_EQ(run.state().lineNumber, 3);
    EXPECT_EQ(RunLimits{}.lines, std::numeric_limits<std::int32_t>::max());
}

TEST(ConversionRun, CheatCounterAtItsLimitFails) {
    TempDir dir;
    RegionFileWriter files(dir.str());
    RunOptions options;
    options.limits.cheats = 2;
    ConversionRun run(files, options);
    // The header is not a cheat; the two titles bring the count to its limit of 2.
    for (const char* line : {kHeader, "\"One", "\"Two"}) run.takeLine(line);
    try {
        // A third title fails instead of numbering a third cheat.
        run.takeLine("\"One too many");
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.reason, "cheat count exceeds 2");
    }
    EXPECT_EQ(run.state().cheatCount, 2);
    EXPECT_EQ(RunLimits{}.cheats, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace quendra::conversion
