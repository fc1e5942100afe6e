#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "conversion/conversion_run.h"
#include "conversion_test_support.h"
#include "support/child_process.h"
#include "support/system_texts.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::FakeHost;
using testing::kDirectoryOpenError;
using testing::TempDir;

const fs::path kFixtures = QUENDRA_CONVERSION_FIXTURES;
const std::string kCaption = "This tool convert the [vell] Cheat Database into the Tisko! format.";

RunOutcome convertInto(const TempDir& out, const std::string& source, FakeHost& host) {
    host.path = source;
    host.directory = out.str();
    return runConversion(host);
}

class FixtureRun : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureRun, RegionFilesMatchByteForByte) {
    const fs::path fixture = kFixtures / GetParam();
    TempDir out;
    FakeHost host;
    const RunOutcome outcome = convertInto(out, (fixture / "codelist.inf").string(), host);
    ASSERT_EQ(outcome.status, RunStatus::Converted) << outcome.describeFailure();
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(fixture / "expected"));
    EXPECT_EQ(host.label, kCaption);
    EXPECT_EQ(host.browseCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRun,
                         ::testing::Values("two_games", "dropped_cheat", "sample_game", "cr_only", "lf_only",
                                           "byte_order_mark", "high_bytes"));

TEST(WholeRun, SecondRunAppendsEveryRecordAgain) {
    const fs::path fixture = kFixtures / "two_games";
    TempDir out;
    FakeHost host;
    convertInto(out, (fixture / "codelist.inf").string(), host);
    const RunOutcome second = convertInto(out, (fixture / "codelist.inf").string(), host);
    ASSERT_TRUE(second.ok());
    for (const auto& [name, bytes] : testing::filesIn(fixture / "expected")) {
        EXPECT_EQ(testing::readBytes(out.path() / name), bytes + bytes) << name;
    }
}

// Lines are taken in batches of a few thousand: records that straddle a
// batch's end come out the same as any other.
TEST(WholeRun, LongSourceGivesEveryCopyOfItsRecords) {
    const fs::path fixture = kFixtures / "two_games";
    const std::string once = testing::readBytes(fixture / "codelist.inf");
    constexpr int kCopies = 2000;  // 28,000 lines
    std::string source;
    for (int copy = 0; copy < kCopies; ++copy) source += once;
    TempDir in;
    TempDir out;
    testing::writeBytes(in.path() / "codelist.inf", source);
    FakeHost host;
    const RunOutcome outcome = convertInto(out, (in.path() / "codelist.inf").string(), host);
    ASSERT_EQ(outcome.status, RunStatus::Converted) << outcome.describeFailure();
    EXPECT_EQ(outcome.counts.linesRead, 14 * kCopies);
    for (const auto& [name, bytes] : testing::filesIn(fixture / "expected")) {
        std::string expected;
        for (int copy = 0; copy < kCopies; ++copy) expected += bytes;
        EXPECT_TRUE(testing::readBytes(out.path() / name) == expected) << name;
    }
}

TEST(WholeRun, CountsAndProgress) {
    TempDir out;
    FakeHost host;
    const RunOutcome outcome = convertInto(out, (kFixtures / "dropped_cheat" / "codelist.inf").string(), host);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.counts.linesRead, 14);
    EXPECT_EQ(outcome.counts.recordsWritten, (std::array<std::int64_t, kRegionCount>{0, 0, 1}));
    EXPECT_EQ(outcome.counts.cheatsKept, 3);
    EXPECT_EQ(outcome.counts.cheatsDropped, 1);
    EXPECT_EQ(host.captionsSet, (std::vector<std::string>{"Processing line 2", "Processing line 5", "Processing line 8",
                                                          "Processing line 11", kCaption}));
}

TEST(WholeRun, LastGameWithoutEndMarkerIsNotWritten) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), "#G#SLUS-00001\r\n\"A\r\n1\r\n#H#SLES-00002\r\n\"B\r\n2\r\n");
    FakeHost host;
    ASSERT_TRUE(convertInto(out, src.file("codelist.inf"), host).ok());
    EXPECT_EQ(testing::filesIn(out.path()).count("pale.dat"), 0u);
    EXPECT_EQ(testing::filesIn(out.path()).count("us.dat"), 1u);
}

// A UTF-8 byte order mark is skipped at the very start of the source and
// nowhere else: one there, a second one after it, or one at the start of a
// later line stays text, and the line it starts is no header.
TEST(WholeRun, ByteOrderMarkOnlyAtTheVeryStart) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string game = "\"A\r\n1\r\n.end\r\n";
    const std::string record = "[SLUS_000.01]\r\nt=US\r\nn=G\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n";
    const struct {
        const char* name;
        std::string source;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"at the start", bom + "#G#SLUS-00001#\r\n" + game, {{"us.dat", record}}},
        {"twice at the start", bom + bom + "#G#SLUS-00001#\r\n" + game, {}},
        {"at a later line", "; x\r\n" + bom + "#G#SLUS-00001#\r\n" + game, {}},
        {"inside a title", "#G#SLUS-00001#\r\n\"" + bom + "A\r\n1\r\n.end\r\n",
         {{"us.dat", "[SLUS_000.01]\r\nt=US\r\nn=G\r\nc=1\r\nd1=" + bom + "A\r\nc1=1\r\n\r\n"}}},
    };
    for (const auto& c : cases) {
        TempDir out, src;
        testing::writeBytes(src.file("codelist.inf"), c.source);
        FakeHost host;
        ASSERT_TRUE(convertInto(out, src.file("codelist.inf"), host).ok()) << c.name;
        EXPECT_EQ(testing::filesIn(out.path()), c.files) << c.name;
    }
}

TEST(WholeRun, UnusablePathBrowsesInsteadOfConverting) {
    TempDir out, src;
    testing::writeBytes(src.file("empty.inf"), "");
    const std::string cases[] = {"", src.file("missing.inf"), src.file("empty.inf"), src.str()};
    for (const auto& path : cases) {
        FakeHost host;
        const RunOutcome outcome = convertInto(out, path, host);
        EXPECT_EQ(outcome.status, RunStatus::Browsed) << path;
        EXPECT_EQ(host.browseCalls, 1) << path;
        EXPECT_TRUE(host.captionsSet.empty()) << path;
        EXPECT_EQ(host.label, kCaption);
    }
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}

TEST(WholeRun, BrowseDoesNotStartTheConversion) {
    TempDir out;
    FakeHost host;
    host.pathAfterBrowse = (kFixtures / "two_games" / "codelist.inf").string();
    EXPECT_EQ(convertInto(out, "", host).status, RunStatus::Browsed);
    EXPECT_EQ(host.path, host.pathAfterBrowse);
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
    host.directory = out.str();
    EXPECT_EQ(runConversion(host).status, RunStatus::Converted);
    EXPECT_FALSE(testing::filesIn(out.path()).empty());
}

// The region file us.dat cannot be opened (it is a directory): the records
// before it stay, the run reports the line and the file, and the caption
// comes back.
TEST(WholeRunFailure, RegionFileThatIsADirectory) {
    TempDir out, src;
    fs::create_directory(out.path() / "us.dat");
    testing::writeBytes(
        src.file("codelist.inf"),
        "#P#SLES-00001\r\n\"A\r\n1\r\n#U#SLUS-00002\r\n\"B\r\n2\r\n.end\r\n#J#SLPS-3\r\n\"C\r\n3\r\n.end\r\n");
    FakeHost host;
    const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot open");
    EXPECT_EQ(outcome.file, out.file("us.dat"));
    EXPECT_EQ(outcome.line, 7);
    EXPECT_EQ(outcome.describeFailure(), "line 7: cannot open " + out.file("us.dat") + ": " + kDirectoryOpenError);
    EXPECT_EQ(host.label, kCaption);
    const auto files = testing::filesIn(out.path());
    EXPECT_EQ(files.size(), 1u);  // the rest of the source was not read
    EXPECT_EQ(files.at("pale.dat"), "[SLES_000.01]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n");
}

#ifndef _WIN32
TEST(WholeRunFailure, FullDisk) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out, src;
    fs::create_symlink("/dev/full", out.path() / "pale.dat");
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00001\r\n\"A\r\n1\r\n.end\r\n");
    FakeHost host;
    const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot write");
    EXPECT_EQ(outcome.line, 4);
    EXPECT_EQ(outcome.detail, "No space left on device");
    EXPECT_EQ(host.label, kCaption);
    EXPECT_TRUE(testing::filesIn(out.path()).empty()) << "no other region file was written";
}

// A FIFO in place of a region file is refused without waiting for a reader;
// the records before it stay whole.
TEST(WholeRunFailure, RegionFileThatIsAFifo) {
    TempDir out, src;
    ASSERT_EQ(::mkfifo(out.file("us.dat").c_str(), 0600), 0);
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00001\r\n\"A\r\n1\r\n#U#SLUS-00002\r\n\"B\r\n2\r\n.end\r\n");
    const bool refused = testing::runWithTimeLimit(20, [&] {
        FakeHost host;
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
        return outcome.status == RunStatus::Failed &&
               outcome.describeFailure() == "line 7: cannot open " + out.file("us.dat") + ": is not a regular file";
    });
    EXPECT_TRUE(refused) << "the run hung or did not name the FIFO";
    EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"),
              "[SLES_000.01]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n");
}

// An unfinished last line is ended in the same write as the first record:
// when that write fails, the file is as it was.
TEST(WholeRunFailure, FailedFirstWriteLeavesAnUnfinishedLineAsItWas) {
    TempDir out, src;
    testing::writeBytes(out.file("pale.dat"), "c1=80000000 0001");
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00001\r\n\"" + std::string(3000, 'x') + "\r\n1\r\n.end\r\n");
    const bool reported = testing::runWithFileSizeLimit(1000, [&] {
        FakeHost host;
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot write";
    });
    EXPECT_TRUE(reported);
    EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"), "c1=80000000 0001");
}

// A write that stops in the middle of a record (a file-size limit) leaves
// the region file exactly as it was before that record.
TEST(WholeRunFailure, WriteFailingMidRecordLeavesNoHalfRecord) {
    TempDir out, src;
    const std::string first = "#P#SLES-00001\r\n\"A\r\n1\r\n";
    const std::string second = "#Q#SLES-00002\r\n\"" + std::string(3000, 'x') + "\r\n2\r\n.end\r\n";
    testing::writeBytes(src.file("codelist.inf"), first + second);
    const std::string firstRecord = "[SLES_000.01]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n";

    // The second record does not fit under the limit.
    const bool reported = testing::runWithFileSizeLimit(firstRecord.size() + 1000, [&] {
        FakeHost host;
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot write" && outcome.line == 7 &&
               outcome.detail == "File too large" && host.label == kCaption;
    });
    EXPECT_TRUE(reported) << "the outcome did not name the failure";
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", firstRecord}}));
}

// A source the run may not read. Root reads everything, so the run happens
// in a child that gives up root first.
TEST(WholeRunFailure, UnreadableSourceIsReported) {
    TempDir out = TempDir::reachableByEveryone(), src = TempDir::reachableByEveryone();
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00001\r\n\"A\r\n1\r\n.end\r\n");
    fs::permissions(src.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(out.path(), fs::perms::all);
    fs::permissions(src.file("codelist.inf"), fs::perms::none);

    const bool reported = testing::runAsUnprivileged([&] {
        FakeHost host;
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"), host);
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot open" && outcome.line == 0 &&
               outcome.file == src.file("codelist.inf") && outcome.detail == "Permission denied" &&
               host.label == kCaption;
    });
    EXPECT_TRUE(reported) << "the outcome did not name the failure";
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}
#endif  // _WIN32

}  // namespace
}  // namespace quendra::conversion
