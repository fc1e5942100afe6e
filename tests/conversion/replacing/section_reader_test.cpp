// The one way region files are read as sections: what the filter of a
// replacing run leaves out and keeps, byte for byte, across block edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/replacing/section_reader.h"

namespace quendra::conversion {
namespace {

struct Filtered {
    std::string kept;
    std::int64_t leftOut;
    bool endsInsideALine;
};

// The bytes pass through in blocks of every size, so that a name line, a
// CR LF and a byte order mark fall across block edges.
Filtered filter(const std::string& bytes, const SectionNames& names, std::size_t block) {
    Filtered result;
    SectionFilter filter(names, [&](std::string_view kept) { result.kept += kept; });
    for (std::size_t at = 0; at < bytes.size(); at += block) filter.take(std::string_view(bytes).substr(at, block));
    filter.finish();
    result.leftOut = filter.sectionsLeftOut();
    result.endsInsideALine = filter.keptEndsInsideALine();
    return result;
}

const std::string kA = "[SLUS_000.01]\r\nt=US\r\nn=A\r\nc=1\r\nd1=x\r\nc1=1\r\n\r\n";
const std::string kB = "[SLUS_000.02]\r\nt=US\r\nn=B\r\nc=0\r\n\r\n";
const std::string kMark = "\xEF\xBB\xBF";

TEST(SectionFilter, LeavesOutTheNamedSectionsAndKeepsEveryOtherByte) {
    const struct {
        const char* name;
        std::string bytes;
        SectionNames names;
        std::string kept;
        std::int64_t leftOut;
    } cases[] = {
        {"nothing named", kA + kB, {}, kA + kB, 0},
        {"the first", kA + kB, {"[SLUS_000.01]"}, kB, 1},
        {"the last", kA + kB, {"[SLUS_000.02]"}, kA, 1},
        {"every copy", kA + kB + kA, {"[SLUS_000.01]"}, kB, 2},
        {"both", kA + kB, {"[SLUS_000.01]", "[SLUS_000.02]"}, "", 2},
        {"what stands before the first section stays", "; notes\r\n" + kA, {"[SLUS_000.01]"}, "; notes\r\n", 1},
        {"names compare without case", "[slus_000.01]\r\nold\r\n" + kB, {"[SLUS_000.01]"}, kB, 1},
        {"blanks around a name line",
         "  [SLUS_000.01] \t\r\nold\r\n\t[SLUS_000.02]\r\n",
         {"[SLUS_000.01]"},
         "\t[SLUS_000.02]\r\n",
         1},
        {"blanks inside the brackets count", "[ SLUS_000.01]\r\n", {"[SLUS_000.01]"}, "[ SLUS_000.01]\r\n", 0},
        {"a byte order mark before the first section", kMark + kA + kB, {"[SLUS_000.01]"}, kMark + kB, 1},
        {"a byte order mark elsewhere is text", "x\r\n" + kMark + kA, {"[SLUS_000.01]"}, "x\r\n" + kMark + kA, 0},
        {"half a byte order mark is text",
         "\xEF\xBB[SLUS_000.01]\r\n",
         {"[SLUS_000.01]"},
         "\xEF\xBB[SLUS_000.01]\r\n",
         0},
        {"a longer line that starts like a name", "[SLUS_000.01]xx\r\n", {"[SLUS_000.01]"}, "[SLUS_000.01]xx\r\n", 0},
        {"a [ inside a line starts nothing", "n=[SLUS_000.01]\r\n", {"[SLUS_000.01]"}, "n=[SLUS_000.01]\r\n", 0},
        {"a lone LF ends no line: a title holding LF [",
         "[X]\r\nd1=a\n[SLUS_000.01]\r\nc1=1\r\n\r\n" + kA,
         {"[SLUS_000.01]"},
         "[X]\r\nd1=a\n[SLUS_000.01]\r\nc1=1\r\n\r\n",
         1},
        {"a file of LF line ends is one line", "[A]\nt=US\n[B]\nt=US\n", {"[A]", "[B]"}, "[A]\nt=US\n[B]\nt=US\n", 0},
        {"a name holding a lone LF", "[A\nB]\r\nx\r\n[C]\r\n", {"[A\nB]"}, "[C]\r\n", 1},
        {"CR line ends", "[A]\rt=US\r[B]\rt=US\r", {"[B]"}, "[A]\rt=US\r", 1},
        {"CR CR LF", "x\r\r\n[A]\r\ny\r\n", {"[A]"}, "x\r\r\n", 1},
        {"a blank line before a section", "   \r\n[A]\r\ny\r\n", {"[A]"}, "   \r\n", 1},
        {"a name line the file ends in", kA + "[SLUS_000.02]", {"[SLUS_000.02]"}, kA, 1},
        {"a kept name line the file ends in", "[Z]", {"[A]"}, "[Z]", 0},
        {"bytes of every value",
         std::string("[A]\r\n\0\xff\r\n[B]\r\n\x80", 15),
         {"[A]"},
         std::string("[B]\r\n\x80", 6),
         1},
        {"empty", "", {"[A]"}, "", 0},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {1u, 2u, 3u, 7u, 4096u}) {
            const Filtered got = filter(c.bytes, c.names, block);
            EXPECT_EQ(got.kept, c.kept) << c.name << ", blocks of " << block;
            EXPECT_EQ(got.leftOut, c.leftOut) << c.name << ", blocks of " << block;
        }
    }
}

// Only CR LF or a lone CR ends the last line kept: a record appended after
// a lone LF would not start a line of its own.
TEST(SectionFilter, TellsWhetherWhatIsKeptEndsInsideALine) {
    const struct {
        std::string bytes;
        SectionNames names;
        bool inside;
    } cases[] = {
        {"", {}, false},
        {kA, {}, false},
        {kA + "d9=unended", {}, true},
        {"x\r\n[A]\r\n", {"[A]"}, false},
        {"x[A]", {"[A]"}, true},
        {"x\r", {}, false},
        {"x\n", {}, true},
        {"x\r\n", {}, false},
        {kMark, {}, false},
        {kMark + "x", {}, true},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {1u, 4096u}) {
            EXPECT_EQ(filter(c.bytes, c.names, block).endsInsideALine, c.inside)
                << ::testing::PrintToString(c.bytes) << ", blocks of " << block;
        }
    }
}

// A line that begins like a name is held only until its name is longer than
// any name given: a file of one huge line costs no memory.
TEST(SectionFilter, HoldsNoMoreThanTheLongestName) {
    const std::string huge = "[" + std::string(10 << 20, 'x');
    std::size_t largestPiece = 0, kept = 0;
    SectionFilter filter({"[SLUS_000.01]"}, [&](std::string_view piece) {
        largestPiece = std::max(largestPiece, piece.size());
        kept += piece.size();
    });
    for (std::size_t at = 0; at < huge.size(); at += 1 << 16) filter.take(std::string_view(huge).substr(at, 1 << 16));
    filter.finish();
    EXPECT_EQ(kept, huge.size());
    EXPECT_LE(largestPiece, std::size_t{1} << 16);
}

TEST(SectionReader, AsksAboutEachSectionByItsKey) {
    std::vector<std::string> asked;
    SectionReader reader(13,
                         [&](const std::string& key) {
                             asked.push_back(key);
                             return true;
                         },
                         {});
    reader.take(kMark + " [SLUS_000.01]\r\nx\r\n[Much longer than any name]\r\n[SLES_000.02]");
    reader.finish();
    EXPECT_EQ(asked, (std::vector<std::string>{"[slus_000.01]", "[sles_000.02]"}));
}

TEST(SectionKey, IsTheLineWithoutBlanksAroundItAndWithoutCase) {
    EXPECT_EQ(sectionKey(" \t[SLUS_000.01]\t "), "[slus_000.01]");
    EXPECT_EQ(sectionKey("[\xC4Z a]"), "[\xC4z a]") << "only A-Z fold";
    EXPECT_EQ(recordSectionLine("[A\nB]\r\nt=US\r\n"), "[A\nB]");
    EXPECT_EQ(recordSectionLine("[A]"), "[A]");
}

// The hash stands for the key: lines with one key hash alike, and names
// that differ in any byte, also in the last bytes after a whole word of
// eight, or in length only, hash apart.
TEST(SectionKey, ItsHashTellsKeysApartAsTheKeyDoes) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::string_view> same[] = {
        {"[SLUS_200.00]", " [slus_200.00]\t"},
        {"[ABCDEFGHIJKLMNOPQRSTUVWXYZ]", "[abcdefghijklmnopqrstuvwxyz]"},
        {"[1234567]", "[1234567]"},
        {"\t", ""},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(sectionKeyHash(a), sectionKeyHash(b)) << a << " | " << b;
    const std::pair<std::string_view, std::string_view> apart[] = {
        {"[SLUS_200.00]", "[SLUS_200.01]"},
        {"[SLUS_20]", "[SLUS_21]"},
        {"[SLUS_200.00]", "[SLUS_200.00]x"},
        {"[A]", "[A]\0"sv},
        {"[\xC4]", "[\xE4]"},
        {"[@]", "[`]"},
        {"[[]", "[{]"},
        {"[Z]", "[\xDA]"},
    };
    for (const auto& [a, b] : apart) EXPECT_NE(sectionKeyHash(a), sectionKeyHash(b)) << a << " | " << b;
}

}  // namespace
}  // namespace quendra::conversion
