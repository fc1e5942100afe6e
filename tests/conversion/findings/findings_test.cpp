/*
 * Runs sources held in memory through the conversion engine and checks the findings it reports:
 * their kinds and lines for a table of sources, their exact texts, how titles and names are quoted
 * and shown, how lone line feeds are counted whatever the block size, and how many details are
 * kept. convertBytes is the one way into the engine. Bytes go through a MemorySource and a
 * SourceReader into convertLines, with a ConversionRun built on a SectionTally, and each test
 * reads the RunOutcome that comes back. quotedText and displayText are also called on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "texts/run_texts.h"
#include "conversion/records/conversion_run.h"
#include "conversion/findings/findings.h"
#include "conversion/reading/memory_source.h"
#include "conversion/replacing/section_tally.h"
#include "conversion/reading/reading_loop.h"
#include "conversion/reading/source_reader.h"

namespace quendra::conversion {
namespace {

// Converts `bytes` as one whole run and returns its outcome. The block size sets how much the
// reader takes at a time, so the lone line feed test can pass 1 or 2 to put every CR and LF at a
// block edge.
RunOutcome convertBytes(const std::string& bytes, std::size_t blockSize = SourceReader::kDefaultBlockSize) {
    SectionTally tally;  // keeps nothing but section lines
    // The run is built on the tally, and the SectionTaken cases below show that a section name
    // given earlier is still found through it.
    ConversionRun run(tally);
    SourceReader reader(std::make_unique<MemorySource>(bytes), blockSize);
    return convertLines(run, reader, "test.inf");
}

// Ends every line, the last one included, with CR LF. A line that holds an LF of its own keeps it
// inside, which is how the lone line feed cases build their sources.
std::string crlf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

struct Expected {
    FindingKind kind;
    std::int64_t line;
    bool operator==(const Expected&) const = default;
};

// Lets gtest print a list that does not match, with each kind shown as its number.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << "kind " << static_cast<int>(e.kind) << " at line " << e.line;
}

// One row of the table. `name` becomes the test's name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, so it must be unique and hold only letters, digits and underscores.
struct FindingsCase {
    const char* name;
    std::string source;
    std::vector<Expected> findings;  // in the order listed
};

class FindingsOfASource : public ::testing::TestWithParam<FindingsCase> {};

TEST_P(FindingsOfASource, KindsAndLines) {
    const FindingsCase& c = GetParam();
    const RunOutcome outcome = convertBytes(c.source);
    // Findings do not fail these runs: every source in the table must convert, including one with
    // no header or one in UTF-16, and describeFailure tells why if one does not.
    ASSERT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
    const Findings& findings = outcome.findings;
    std::vector<Expected> got;
    for (const Finding& finding : findings.details()) got.push_back({finding.kind, finding.line});
    EXPECT_EQ(got, c.findings);
    EXPECT_EQ(findings.total(), static_cast<std::int64_t>(c.findings.size()));
    EXPECT_EQ(findings.notKept(), 0);
    // The cheats counted as dropped are those named so, and the counts and
    // first lines agree with the list.
    EXPECT_EQ(findings.count(FindingKind::CheatDropped), outcome.counts.cheatsDropped);
    for (std::size_t kind = 0; kind < kFindingKindCount; ++kind) {
        const auto k = static_cast<FindingKind>(kind);
        std::int64_t count = 0;
        std::int64_t first = 0;
        for (const Expected& e : c.findings) {
            if (e.kind != k) continue;
            if (count++ == 0) first = e.line;
        }
        EXPECT_EQ(findings.count(k), count) << "kind " << kind;
        EXPECT_EQ(findings.firstLine(k), first) << "kind " << kind;
    }
}

// An SLUS serial: its records go to us.dat, so two games under it in one source share a section
// name, as one_serial_twice shows.
const std::string kGame = "#Game#SLUS-00001#";

// UTF-16 (little endian, with its byte order mark) of "#G#SLUS-1#\r\n\"T\r\n1\r\n".
std::string utf16Source() {
    const std::string text = "#G#SLUS-1#\r\n\"T\r\n1\r\n";
    // FF FE is the byte order mark. After it, each ASCII byte is followed by a zero byte, which
    // makes its little-endian code unit, so the 19 characters give 2 + 38 = 40 bytes.
    std::string bytes = "\xff\xfe";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

using K = FindingKind;

INSTANTIATE_TEST_SUITE_P(
    Engine, FindingsOfASource,
    ::testing::Values(
        FindingsCase{"clean", crlf({kGame, "\"A", "1", ".end"}), {}},
        FindingsCase{"ignored_lines_and_a_codeless_title_with_a_mark",
                     crlf({"; notes?", kGame, "\"A?", "\"B", "1", ".end"}),
                     {{K::CodelessCheat, 3}}},
        // A cheat without codes is named where another kept cheat follows it
        // in a record that is written: only there the record holds an empty
        // line before later cheats.
        FindingsCase{"codeless_cheat_before_a_kept_one",
                     crlf({kGame, "\"Read me first", "\"A", "1", ".end"}),
                     {{K::CodelessCheat, 2}}},
        FindingsCase{"codeless_cheat_last", crlf({kGame, "\"A", "1", "\"Read me last", ".end"}), {}},
        FindingsCase{
            "codeless_cheat_before_a_dropped_one", crlf({kGame, "\"A", "\"B", "1?", ".end"}), {{K::CheatDropped, 3}}},
        FindingsCase{"codeless_cheat_before_a_dropped_then_a_kept_one",
                     crlf({kGame, "\"A", "\"B", "1?", "\"C", "2", ".end"}),
                     {{K::CodelessCheat, 2}, {K::CheatDropped, 3}}},
        FindingsCase{"codeless_cheats_in_a_row",
                     crlf({kGame, "\"A", "\"B", "\"C", "1", ".end"}),
                     {{K::CodelessCheat, 2}, {K::CodelessCheat, 3}}},
        FindingsCase{"codeless_cheat_of_a_game_without_serial",
                     crlf({"#No serial", "\"A", "\"B", "1", ".end"}),
                     {{K::GameWithoutSerial, 1}}},
        FindingsCase{
            "codeless_cheat_of_an_unended_last_game", crlf({kGame, "\"A", "\"B", "1"}), {{K::LastGameUnended, 1}}},
        FindingsCase{"question_title_without_codes_is_kept",
                     crlf({kGame, "\"A", "1", "\"Title only?", ".end"}),
                     {{K::QuestionTitleKept, 4}}},
        FindingsCase{"question_title_without_codes_in_a_game_not_written",
                     crlf({"#No serial", "\"Title only?", "#Next#SLUS-00002#", "\"A", "1", ".end"}),
                     {{K::GameWithoutSerial, 1}}},
        // Two records under one section name in one region file: readers find
        // only the first, so the second is named at its header.
        FindingsCase{"one_serial_twice", crlf({kGame, "\"A", "1", kGame, "\"B", "2", ".end"}), {{K::SectionTaken, 4}}},
        FindingsCase{"two_serials_one_section_name",
                     crlf({"#A#SLUS-200000#", "\"A", "1", "#B#SLUS-200001#", "\"B", "2", ".end"}),
                     {{K::SectionTaken, 4}}},
        FindingsCase{"section_names_alike_but_for_case",
                     crlf({"#A#SLUS-00001#", "\"A", "1", "#B#slus-00001#", "\"B", "2", ".end"}),
                     {{K::SectionTaken, 4}}},
        FindingsCase{"one_name_in_two_region_files",
                     crlf({"#A#SLES-00001#", "\"A", "1", "#B#sles-00001#", "\"B", "2", ".end"}),
                     {}},
        FindingsCase{"one_serial_twice_the_first_not_written",
                     crlf({kGame, "\"A", "1?", kGame, "\"B", "2", ".end"}),
                     {{K::GameCheatsAllDropped, 1}, {K::CheatDropped, 2}}},
        FindingsCase{"code_with_mark", crlf({kGame, "\"A", "1", "\"B", "2", "3?", ".end"}), {{K::CheatDropped, 4}}},
        FindingsCase{"title_with_mark_drops_at_its_code",
                     crlf({kGame, "\"A", "1", "\"B?", "2", "3", ".end"}),
                     {{K::CheatDropped, 4}}},
        FindingsCase{"codes_before_the_first_title",
                     crlf({kGame, "1", "2?", "\"A", "3", ".end"}),
                     {{K::UntitledCodesDropped, 3}}},
        FindingsCase{"every_cheat_dropped",
                     crlf({kGame, "\"A", "1?", "\"B?", "2", ".end"}),
                     {{K::GameCheatsAllDropped, 1}, {K::CheatDropped, 2}, {K::CheatDropped, 4}}},
        FindingsCase{"no_cheat",
                     crlf({kGame, "; nothing", "#Next#SLES-00002#", "\"A", "1", ".end"}),
                     {{K::GameWithoutCheats, 1}}},
        FindingsCase{"only_a_codeless_title_is_written", crlf({kGame, "\"A", ".end"}), {}},
        FindingsCase{"only_codes_before_a_title_are_written", crlf({kGame, "1", ".end"}), {}},
        FindingsCase{"no_serial",
                     crlf({"#No serial", "\"A", "1", "#Empty serial##", "\"B", "1", ".end"}),
                     {{K::GameWithoutSerial, 1}, {K::GameWithoutSerial, 4}}},
        FindingsCase{"source_ends_inside_a_game", crlf({kGame, "\"A", "1"}), {{K::LastGameUnended, 1}}},
        FindingsCase{"source_ends_without_line_end", kGame + "\r\n\"A\r\n1", {{K::LastGameUnended, 1}}},
        FindingsCase{"source_ends_inside_a_game_without_cheats",
                     crlf({kGame, "\"A", "1", ".end", kGame}),
                     {{K::GameWithoutCheats, 5}}},
        FindingsCase{"before_the_first_header",
                     crlf({"; notes", "8000 0001", "\"T", "1", kGame, "\"A", "1", ".end"}),
                     {{K::OutsideAnyGame, 2}}},
        FindingsCase{
            "title_before_the_first_header", crlf({"\"T", kGame, "\"A", "1", ".end"}), {{K::OutsideAnyGame, 1}}},
        // Outside any game a dropped cheat is no thing of its own: the stretch
        // it stands in is named, once.
        FindingsCase{"dropped_before_the_first_header",
                     crlf({"1?", "\"T?", "2", kGame, "\"A", "1", ".end"}),
                     {{K::OutsideAnyGame, 1}}},
        FindingsCase{"dropped_after_an_end_line",
                     crlf({kGame, "\"A", "1", ".end", "\"T", "2?", kGame, "\"B", "1", ".end"}),
                     {{K::OutsideAnyGame, 5}, {K::SectionTaken, 7}}},
        FindingsCase{
            "after_two_end_lines", crlf({kGame, "\"A", "1", ".end", ".end", "\"T", "1"}), {{K::OutsideAnyGame, 6}}},
        FindingsCase{"end_line_before_any_header",
                     crlf({".end", "\"T", "1", kGame, "\"A", "1", ".end"}),
                     {{K::OutsideAnyGame, 2}}},
        FindingsCase{"after_an_end_line",
                     crlf({kGame, "\"A", "1", ".end", "; x", "2", "\"T", "3", kGame, "\"A", "1", ".end"}),
                     {{K::OutsideAnyGame, 6}, {K::SectionTaken, 9}}},
        FindingsCase{"after_the_last_end_line", crlf({kGame, "\"A", "1", " .end ", "\"T"}), {{K::OutsideAnyGame, 5}}},
        FindingsCase{
            "no_header_at_all", crlf({"hello", "\"world", "1"}), {{K::NoGameHeader, 0}, {K::OutsideAnyGame, 2}}},
        FindingsCase{"only_end_lines", crlf({".end", ".end"}), {{K::NoGameHeader, 0}}},
        // Its CR LF is 0D 00 0A 00: each LF follows a NUL and stays in a line.
        // Named as UTF-16, without advice on its line ends, which are UTF-16 too.
        FindingsCase{"utf16", utf16Source(), {{K::Utf16Source, 0}}},
        // Its first line, read as bytes, even looks like a header.
        FindingsCase{"utf16_without_a_byte_order_mark",
                     utf16Source().substr(2),
                     {{K::Utf16Source, 0}, {K::GameWithoutCheats, 1}}},
        FindingsCase{"a_region_file",
                     crlf({"[SLUS_000.01]", "t=US", "n=Game", "c=1", "d1=A", "c1=1", ""}),
                     {{K::NoGameHeader, 0}}},
        // Read as one header line, of a game without cheats.
        FindingsCase{"lf_line_ends", kGame + "\n\"A\n1\n.end\n", {{K::LoneLineFeeds, 1}, {K::GameWithoutCheats, 1}}},
        FindingsCase{"lf_line_ends_after_a_comment",
                     "; list\n" + kGame + "\n\"A\n1\n.end\n",
                     {{K::NoGameHeader, 0}, {K::LoneLineFeeds, 1}}},
        // The title "A\n1" has no codes, and the record holds an empty line after it.
        FindingsCase{"some_lone_lfs",
                     crlf({kGame, "\"A\n1", "\"B", "2", "\n; x\n", ".end"}),
                     {{K::LoneLineFeeds, 2}, {K::CodelessCheat, 2}}},
        // Lines as editors count them: the four lines of an LF stretch are
        // one line for the run, four for the findings.
        FindingsCase{"lf_stretch_between_crlf_lines",
                     crlf({kGame, "\"A", "1", "; lf one\n; lf two\n; lf three\n; lf four", "\"Cheat C?", "2",
                           "#Next#SLUS-2#", "\"D\nE", "\"F", "3", "1?", ".end"}),
                     {{K::LoneLineFeeds, 4}, {K::CheatDropped, 8}, {K::CheatDropped, 13}}},
        // Every kind that a source with game headers can have, in one source.
        FindingsCase{"every_kind",
                     crlf({"\"Stray",
                           "1",
                           kGame,
                           "\"A",
                           "1",
                           "\"B ??",
                           "2",
                           "#No serial",
                           "\"C",
                           "1",
                           "#Empty#SLES-00001#",
                           ".end",
                           "\"After end",
                           "1",
                           "#Dropped#SLPS-00001#",
                           "99?",
                           "\"T",
                           "1?",
                           "#Last#SLUS-00002#",
                           "\"L",
                           "1\nx"}),
                     {{K::LoneLineFeeds, 21},
                      {K::OutsideAnyGame, 1},
                      {K::CheatDropped, 6},
                      {K::GameWithoutSerial, 8},
                      {K::GameWithoutCheats, 11},
                      {K::OutsideAnyGame, 13},
                      {K::GameCheatsAllDropped, 15},
                      {K::UntitledCodesDropped, 16},
                      {K::CheatDropped, 17},
                      {K::LastGameUnended, 19}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The texts of the kept details, in the order the run reported them.
std::vector<std::string> textsOf(const RunOutcome& outcome) {
    std::vector<std::string> texts;
    for (const Finding& finding : outcome.findings.details()) texts.push_back(finding.text);
    return texts;
}

TEST(Findings, ASectionWrittenTwiceNamesTheFirstRecordsLine) {
    const RunOutcome outcome =
        convertBytes(crlf({"#First#SLUS-200000#", "\"A", "1", "#Second#SLUS-200001#", "\"B", "2", ".end"}));
    EXPECT_EQ(textsOf(outcome), (std::vector<std::string>{
                                    "game \"Second\" is written under [SLUS_200.00], as is the game at line 1 in "
                                    "us.dat: readers find only the first of the two; give one of them another serial",
                                }));
    EXPECT_EQ(outcome.counts.recordsWritten[static_cast<std::size_t>(Region::Us)], 2) << "both records are kept";
}

// Valid UTF-8 stands as it is; a byte of any other encoding is escaped, so
// that no terminal acts on it (0x9b starts a control sequence on some).
TEST(Findings, TextsQuoteTitlesAndNamesEscapingWhatIsNotUtf8) {
    // \xe9 and \xe0 are Latin-1 letters, not valid UTF-8, so each shows as an escape, while the
    // name's own quotes stand as they are. The first game loses its first cheat to the ? in its
    // title and its second cheat to the code 2?, so it is not written. #Caf\xe9 2## has an empty
    // serial, and the last game has no .end after it. The game's finding comes before those of its
    // cheats.
    const RunOutcome outcome = convertBytes(crlf({"#Caf\xe9 \"1\"#SLUS-00001#", "\"D\xe9j\xe0 = vu ?", "1",
                                                  "\"=x=", "2?", "#Caf\xe9 2##", "#Ends#SLUS-3#", "\"A", "1"}));
    EXPECT_EQ(textsOf(outcome),
              (std::vector<std::string>{
                  "game \"Caf\\xe9 \"1\"\" not written: all its 2 cheats were dropped for holding \"?\"",
                  "cheat \"D\\xe9j\\xe0 = vu ?\" dropped: it holds \"?\"",
                  "cheat \"=x=\" dropped: it holds \"?\"",
                  "game \"Caf\\xe9 2\" not written: its header has no serial (#name#serial#)",
                  "game \"Ends\" not written: the source ends without \".end\" or another game header after it",
              }));
}

// Titles and names reach terminals: control bytes are escaped, and long
// text is cut at 80 characters with its whole length given.
TEST(QuotedText, IsSafeToPrintAndShort) {
    // Exactly 80 characters come out whole; eighty plus "y" is 81 characters, so it is cut and
    // given with its byte count.
    const std::string eighty(80, 'x');
    std::string manyAccents;
    // Each é is two bytes, so 100 of them make 200 bytes, and the cut after 80 characters keeps
    // 160 bytes.
    for (int i = 0; i < 100; ++i) manyAccents += "\xc3\xa9";
    std::string eightyAccents;
    for (int i = 0; i < 80; ++i) eightyAccents += "\xc3\xa9";
    // Three bytes a character: cut after 80 characters, not 80 bytes.
    std::string kana, eightyKana;
    // 90 kana make 270 bytes; the cut keeps 80 of them, which is 240 bytes.
    for (int i = 0; i < 90; ++i) kana += "\xe3\x82\xa2";
    for (int i = 0; i < 80; ++i) eightyKana += "\xe3\x82\xa2";
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"Infinite Lives", "\"Infinite Lives\""},
        {"", "\"\""},
        {"\x1b]0;pwned\x07", "\"\\x1b]0;pwned\\x07\""},
        {"ab\b\b\bxy", "\"ab\\x08\\x08\\x08xy\""},
        {"one\ntwo\rthree\tfour", "\"one\\ntwo\\rthree\\tfour\""},
        {std::string("nul\0del\x7f", 8), "\"nul\\x00del\\x7f\""},
        {"csi \xc2\x9b"
         "2J and nbsp \xc2\xa0",
         "\"csi \\u009b2J and nbsp \xc2\xa0\""},
        {"first and last C1 \xc2\x80 \xc2\x9f", "\"first and last C1 \\u0080 \\u009f\""},
        {"Windows-1252 \x9b\x80\xe9", "\"Windows-1252 \\x9b\\x80\\xe9\""},
        {"cut short \xe3\x82", "\"cut short \\xe3\\x82\""},
        {"back\\slash \"quoted\"", "\"back\\slash \"quoted\"\""},
        {eighty, "\"" + eighty + "\""},
        {eighty + "y", "\"" + eighty + "...\" (81 bytes)"},
        {std::string(262144, 'T'), "\"" + std::string(80, 'T') + "...\" (262144 bytes)"},
        {manyAccents, "\"" + eightyAccents + "...\" (200 bytes)"},
        {kana, "\"" + eightyKana + "...\" (270 bytes)"},
        {std::string(79, 'x') + "\x1b[2J", "\"" + std::string(79, 'x') + "\\x1b...\" (83 bytes)"},
    };
    // On failure only the first 100 bytes of the input are printed, so the 256 KB case does not
    // flood the log.
    for (const auto& c : cases) {
        EXPECT_EQ(quotedText(c.text), c.quoted) << ::testing::PrintToString(c.text.substr(0, 100));
    }
}

// Through a run: a title with a terminal's escape sequence, a game name
// with a line feed, and a dropped title of 256 KB, of which the finding
// keeps its first 80 characters.
TEST(Findings, TextsQuoteTitlesAndNamesSafely) {
    // 262144 L's and a ? make a title of 262145 bytes, which is the count the finding gives; its ?
    // drops the cheat with code 2.
    const std::string longTitle = std::string(262144, 'L') + "?";
    // The first title holds ESC and BEL before its ?, so game G loses both of its cheats. The LF
    // in #Two\nlines sits in a header with an empty serial.
    const RunOutcome outcome = convertBytes(
        crlf({"#G#SLUS-1#", "\"\x1b]0;pwned\x07?", "1", "\"" + longTitle, "2", "#Two\nlines##", "\"A", "1", ".end"}));
    // The lone LF finding comes first, then game G at its header, then its two cheats in order,
    // then the second game.
    EXPECT_EQ(textsOf(outcome),
              (std::vector<std::string>{
                  "1 line feed (LF) follows no carriage return (CR), so it stays inside the text of 1 line: lines "
                  "end only at CR LF or CR; save the file with CR LF line ends",
                  "game \"G\" not written: all its 2 cheats were dropped for holding \"?\"",
                  "cheat \"\\x1b]0;pwned\\x07?\" dropped: it holds \"?\"",
                  "cheat \"" + std::string(80, 'L') + "...\" (262145 bytes) dropped: it holds \"?\"",
                  "game \"Two\\nlines\" not written: its header has no serial (#name#serial#)",
              }));
}

TEST(Findings, CodelessCheatTextsSayWhatTheRecordHolds) {
    // "Read me first" and "Why?" stand before the kept cheat A, so the record holds an empty line
    // after each of them. "Only?" is last, so no cheat follows it, and it is named only for
    // keeping its ?.
    EXPECT_EQ(textsOf(convertBytes(crlf({"#G#SLUS-1#", "\"Read me first", "\"Why?", "\"A", "1", "\"Only?", ".end"}))),
              (std::vector<std::string>{
                  "cheat \"Read me first\" has no codes: its record holds an empty line after its title, where "
                  "readers that end a section at an empty line stop before the cheats that follow",
                  "cheat \"Why?\" has no codes (so its \"?\" dropped nothing): its record holds an empty line after "
                  "its title, where readers that end a section at an empty line stop before the cheats that follow",
                  "cheat \"Only?\" kept although its title holds \"?\": it has no codes, so the \"?\" dropped nothing",
              }));
}

TEST(Findings, LineEndTextsSayWhatHappened) {
    // With LFs and no CR, the whole source is read as one line that starts with ;, so no header is
    // found and all 4 LFs fall in that one line.
    EXPECT_EQ(textsOf(convertBytes("; list\n#G#SLUS-1#\n\"A\n1\n")),
              (std::vector<std::string>{
                  "no game header (#name#serial#) found: nothing in it looks like a [vell] database",
                  "4 line feeds (LF) follow no carriage return (CR), so the whole file was read as 1 line: lines "
                  "end only at CR LF or CR; save the file with CR LF line ends",
              }));
    // Each \n that comes before a CR LF follows no CR, which gives 2 lone LFs, one each in the
    // lines of "A and 1.
    EXPECT_EQ(textsOf(convertBytes("#G#SLUS-1#\r\n\"A\n\r\n1\n\r\n.end\r\n")),
              (std::vector<std::string>{
                  "2 line feeds (LF) follow no carriage return (CR), so they stay inside the text of 2 lines: lines "
                  "end only at CR LF or CR; save the file with CR LF line ends",
              }));
    // An LF after the last CR LF is lone too.
    EXPECT_EQ(textsOf(convertBytes("#G#SLUS-1#\r\n\"A\r\n1\r\n.end\r\n\n")),
              (std::vector<std::string>{
                  "1 line feed (LF) follows no carriage return (CR), so it stays inside the text of 1 line: lines "
                  "end only at CR LF or CR; save the file with CR LF line ends",
              }));
    EXPECT_EQ(textsOf(convertBytes(crlf({"1", "#G#SLUS-1#", "\"A", "1", ".end", "\"B"}))),
              (std::vector<std::string>{
                  "cheats or codes before the first game header go nowhere",
                  "cheats or codes after the end of a game (line 5) go nowhere",
              }));
    // The end line that closed the game is named, not a second one after it;
    // an end line before any game closes none.
    EXPECT_EQ(textsOf(convertBytes(crlf({"#G#SLUS-00001#", "\"A", "1", ".end", ".end", "\"T", "1"}))),
              (std::vector<std::string>{"cheats or codes after the end of a game (line 4) go nowhere"}));
    EXPECT_EQ(textsOf(convertBytes(crlf({".end", "\"T", "1", "#G#SLUS-00001#", "\"A", "1", ".end"}))),
              (std::vector<std::string>{"cheats or codes before the first game header go nowhere"}));
}

// The CR of a CR LF at the end of a block or a 64-byte chunk, LFs at the
// start of either: only LFs that follow no CR are counted.
TEST(Findings, LoneLineFeedsAreCountedExactlyAcrossBlocks) {
    std::string source = "#G#SLUS-1#\r\n";
    std::int64_t lone = 0;
    for (int i = 0; i < 300; ++i) {
        source += std::string(static_cast<std::size_t>(i % 70), 'x');
        if (i % 3 == 0) {
            source += "\n";
            ++lone;
        }
        source += (i % 5 == 0) ? "\r" : "\r\n";
    }
    // Sizes 1 and 2 split every CR LF across reads; 63, 64 and 65 sit around the 64-byte chunk.
    for (const std::size_t block : {1u, 2u, 63u, 64u, 65u, 4096u}) {
        const RunOutcome outcome = convertBytes(source, block);
        EXPECT_EQ(outcome.findings.loneLineFeeds, lone) << "block " << block;
        EXPECT_EQ(outcome.findings.linesWithLoneLineFeeds, 100) << "block " << block;
        EXPECT_EQ(outcome.findings.firstLine(FindingKind::LoneLineFeeds), 2) << "block " << block;
    }
}

// Thousands of dropped cheats: every one counted, the first thousand kept,
// and the findings about the whole source and its end kept beyond them.
TEST(Findings, DetailsAreBoundedAndCountsExact) {
    constexpr int kDropped = 3500;
    std::string source = "#Many#SLUS-00001#\r\n";
    for (int i = 1; i <= kDropped; ++i) source += "\"T" + std::to_string(i) + "\r\n8000 00??\r\n";
    source += "#Open#SLUS-00002#\r\n\"A\r\n1\n";
    const RunOutcome outcome = convertBytes(source);
    const Findings& findings = outcome.findings;
    EXPECT_EQ(outcome.counts.cheatsDropped, kDropped);
    EXPECT_EQ(findings.count(FindingKind::CheatDropped), kDropped);
    EXPECT_EQ(findings.count(FindingKind::GameCheatsAllDropped), 1);
    EXPECT_EQ(findings.firstLine(FindingKind::GameCheatsAllDropped), 1);
    // The total is three more than the dropped cheats: the game whose cheats were all dropped, the
    // lone LF and the unended last game.
    EXPECT_EQ(findings.total(), kDropped + 3);
    const auto& details = findings.details();
    ASSERT_EQ(details.size(), Findings::kDetailsKept + 2);
    EXPECT_EQ(findings.notKept(), findings.total() - static_cast<std::int64_t>(details.size()));
    EXPECT_EQ(details.front().kind, FindingKind::LoneLineFeeds);
    EXPECT_EQ(details[1].kind, FindingKind::CheatDropped);
    EXPECT_EQ(details[1].line, 2);
    EXPECT_EQ(details[1].text, "cheat \"T1\" dropped: it holds \"?\"");
    EXPECT_EQ(details[Findings::kDetailsKept].line, 2 * static_cast<int>(Findings::kDetailsKept));
    EXPECT_EQ(details.back().kind, FindingKind::LastGameUnended);
    EXPECT_EQ(details.back().line, 2 + 2 * kDropped);
}

// Valid UTF-8 comes back unchanged. Otherwise every byte is read as Windows-1252 and written as
// UTF-8, and the five bytes that Windows-1252 leaves unassigned become the C1 controls of the same
// number. C3 A9 E9 is not valid as a whole, so C3, A9 and E9 come out as Ã, © and é. A NUL stays a
// NUL.
TEST(DisplayText, Utf8StaysOtherBytesAreWindows1252) {
    const struct {
        std::string bytes, shown;
    } cases[] = {
        {"", ""},
        {"Infinite Lives", "Infinite Lives"},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},  // valid UTF-8
        {"Caf\xe9", "Caf\xc3\xa9"},
        {"\x80 \x85 \x99 \x9f", "\xe2\x82\xac \xe2\x80\xa6 \xe2\x84\xa2 \xc5\xb8"},
        {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},  // unassigned: as Windows reads them
        {"\xa0\xff", "\xc2\xa0\xc3\xbf"},
        // One bad sequence makes the whole text Windows-1252, valid sequences too.
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},
        {"\xc3", "\xc3\x83"},                                              // cut short
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                                  // overlong
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},                  // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayText(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace quendra::conversion
