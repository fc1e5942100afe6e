/*
 * Checks that SectionFilter passes bytes through while leaving out the sections whose name line
 * matches a given name. The helper feeds a string in fixed-size blocks, calls finish, and reads
 * the kept bytes, the count left out and whether the kept text ends inside a line. Each case runs
 * at several block sizes, so a result must not depend on where blocks split. The last test checks
 * that a long line starting with [ comes out in pieces no larger than the blocks fed in.
 */
#include <gtest/gtest.h>

#include <string>

#include "conversion/section_filter.h"

namespace quendra::conversion {
namespace {

// leftOut counts each section left out, so two copies of one name count 2.
struct Filtered {
    std::string kept;
    std::int64_t leftOut;
    bool endsInsideALine;
};

// The bytes pass through in blocks of every size, so that a name line and
// a CR LF fall across block edges.
Filtered filter(const std::string& bytes, const SectionNames& names, std::size_t block) {
    Filtered result;
    SectionFilter filter(names, [&](std::string_view kept) { result.kept += kept; });
    for (std::size_t at = 0; at < bytes.size(); at += block) filter.take(std::string_view(bytes).substr(at, block));
    // The results are read only after finish, so a name line the file ends in is settled too.
    filter.finish();
    result.leftOut = filter.sectionsLeftOut();
    result.endsInsideALine = filter.keptEndsInsideALine();
    return result;
}

// kA holds one cheat and kB none. Both use CR LF and end in a blank line.
const std::string kA = "[SLUS_000.01]\r\nt=US\r\nn=A\r\nc=1\r\nd1=x\r\nc1=1\r\n\r\n";
const std::string kB = "[SLUS_000.02]\r\nt=US\r\nn=B\r\nc=0\r\n\r\n";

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
        {"a name is the whole line", "[SLUS_000.01] \r\nx\r\n" + kB, {"[SLUS_000.01]"},
         "[SLUS_000.01] \r\nx\r\n" + kB, 0},
        {"a longer line that starts like a name", "[SLUS_000.01]xx\r\n", {"[SLUS_000.01]"},
         "[SLUS_000.01]xx\r\n", 0},
        {"a [ inside a line starts nothing", "n=[SLUS_000.01]\r\n", {"[SLUS_000.01]"}, "n=[SLUS_000.01]\r\n", 0},
        {"LF line ends", "[A]\nt=US\n[B]\nt=US\n", {"[A]"}, "[B]\nt=US\n", 1},
        {"CR line ends", "[A]\rt=US\r[B]\rt=US\r", {"[B]"}, "[A]\rt=US\r", 1},
        {"CR CR LF", "x\r\r\n[A]\r\ny\r\n", {"[A]"}, "x\r\r\n", 1},
        {"a name line the file ends in", kA + "[SLUS_000.02]", {"[SLUS_000.02]"}, kA, 1},
        {"a kept name line the file ends in", "[Z]", {"[A]"}, "[Z]", 0},
        {"bytes of every value", std::string("[A]\r\n\0\xff\r\n[B]\r\n\x80", 15), {"[A]"},
         std::string("[B]\r\n\x80", 6), 1},
        {"empty", "", {"[A]"}, "", 0},
    };
    for (const auto& c : cases) {
        // A block of 1 splits every CR LF and name line; 4096 takes each case whole.
        for (const std::size_t block : {1u, 2u, 3u, 7u, 4096u}) {
            const Filtered got = filter(c.bytes, c.names, block);
            EXPECT_EQ(got.kept, c.kept) << c.name << ", blocks of " << block;
            EXPECT_EQ(got.leftOut, c.leftOut) << c.name << ", blocks of " << block;
        }
    }
}

TEST(SectionFilter, TellsWhetherWhatIsKeptEndsInsideALine) {
    EXPECT_FALSE(filter("", {}, 10).endsInsideALine);
    EXPECT_FALSE(filter(kA, {}, 10).endsInsideALine);
    EXPECT_TRUE(filter(kA + "d9=unended", {}, 10).endsInsideALine);
    // The left-out section takes its name line, so the kept x\r\n ends at a line end.
    EXPECT_TRUE(filter("x\r\n[A]\r\n", {"[A]"}, 10).endsInsideALine == false);
    // The [ stands inside a line, so x[A] is all kept and has no line end, even though blocks of 2
    // split it.
    EXPECT_TRUE(filter("x[A]", {"[A]"}, 2).endsInsideALine);
}

// A line that begins like a name is held only until it is longer than any
// name given: a file of one huge line costs no memory.
TEST(SectionFilter, HoldsNoMoreThanTheLongestName) {
    // A [ followed by 10 MiB of x with no line end, fed in 64 KiB blocks: 161 blocks, the last
    // holding one byte.
    const std::string huge = "[" + std::string(10 << 20, 'x');
    std::size_t largestPiece = 0, kept = 0;
    SectionFilter filter({"[SLUS_000.01]"}, [&](std::string_view piece) {
        largestPiece = std::max(largestPiece, piece.size());
        kept += piece.size();
    });
    for (std::size_t at = 0; at < huge.size(); at += 1 << 16) filter.take(std::string_view(huge).substr(at, 1 << 16));
    filter.finish();
    // No line matches, so every byte is kept. No piece exceeds a block, so the filter never
    // gathered the line.
    EXPECT_EQ(kept, huge.size());
    EXPECT_LE(largestPiece, std::size_t{1} << 16);
}

}  // namespace
}  // namespace quendra::conversion
