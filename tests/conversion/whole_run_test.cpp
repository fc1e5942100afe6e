#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "conversion_test_support.h"
#include "support/child_process.h"
#include "support/special_files.h"
#include "support/system_texts.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::kDirectoryOpenError;
using testing::TempDir;

const fs::path kFixtures = QUENDRA_CONVERSION_FIXTURES;
RunOutcome convertInto(const TempDir& out, const std::string& source, const RunOptions& options = {}) {
    return convertSource(source, out.str(), options);
}

class FixtureRun : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureRun, RegionFilesMatchByteForByte) {
    const fs::path fixture = kFixtures / GetParam();
    TempDir out;
    const RunOutcome outcome = convertInto(out, (fixture / "codelist.inf").string());
    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(fixture / "expected"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRun,
                         ::testing::Values("two_games", "dropped_cheat", "sample_game", "cr_only", "lf_only",
                                           "byte_order_mark", "high_bytes"));

TEST(WholeRun, SecondRunAppendsEveryRecordAgain) {
    const fs::path fixture = kFixtures / "two_games";
    TempDir out;
    convertInto(out, (fixture / "codelist.inf").string());
    const RunOutcome second = convertInto(out, (fixture / "codelist.inf").string());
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
    const RunOutcome outcome = convertInto(out, (in.path() / "codelist.inf").string());
    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(outcome.counts.linesRead, 14 * kCopies);
    for (const auto& [name, bytes] : testing::filesIn(fixture / "expected")) {
        std::string expected;
        for (int copy = 0; copy < kCopies; ++copy) expected += bytes;
        EXPECT_TRUE(testing::readBytes(out.path() / name) == expected) << name;
    }
}

// With no interval the run tells every title line.
TEST(WholeRun, CountsAndProgress) {
    TempDir out;
    std::vector<std::int32_t> told;
    RunOptions options;
    options.progress = {[&](std::int32_t line) { told.push_back(line); }, std::chrono::milliseconds(0)};
    const RunOutcome outcome = convertInto(out, (kFixtures / "dropped_cheat" / "codelist.inf").string(), options);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.counts.linesRead, 14);
    EXPECT_EQ(outcome.counts.recordsWritten, (std::array<std::int64_t, kRegionCount>{0, 0, 1}));
    EXPECT_EQ(outcome.counts.cheatsKept, 3);
    EXPECT_EQ(outcome.counts.cheatsDropped, 1);
    EXPECT_EQ(told, (std::vector<std::int32_t>{2, 5, 8, 11}));
}

TEST(WholeRun, LastGameWithoutEndMarkerIsNotWritten) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), "#G#SLUS-00001\r\n\"A\r\n1\r\n#H#SLES-00002\r\n\"B\r\n2\r\n");
    ASSERT_TRUE(convertInto(out, src.file("codelist.inf")).ok());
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
        {"inside a title",
         "#G#SLUS-00001#\r\n\"" + bom + "A\r\n1\r\n.end\r\n",
         {{"us.dat", "[SLUS_000.01]\r\nt=US\r\nn=G\r\nc=1\r\nd1=" + bom + "A\r\nc1=1\r\n\r\n"}}},
    };
    for (const auto& c : cases) {
        TempDir out, src;
        testing::writeBytes(src.file("codelist.inf"), c.source);
        ASSERT_TRUE(convertInto(out, src.file("codelist.inf")).ok()) << c.name;
        EXPECT_EQ(testing::filesIn(out.path()), c.files) << c.name;
    }
}

// A source that cannot be opened fails the run: choosing another is the
// window's (its convert button browses instead).
TEST(WholeRun, SourceThatCannotBeOpenedFailsTheRun) {
    TempDir out, src;
    const RunOutcome outcome = convertInto(out, src.file("missing.inf"));
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot open");
    EXPECT_EQ(outcome.file, src.file("missing.inf"));
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}

// A source whose games go to pale.dat, us.dat and jap.dat in that order.
const std::string kThreeRegions =
    "#P#SLES-00001\r\n\"A\r\n1\r\n#U#SLUS-00002\r\n\"B\r\n2\r\n.end\r\n#J#SLPS-3\r\n\"C\r\n3\r\n.end\r\n";

// A region file that cannot take records is found before the first record:
// the run fails at line 0, names the file and the reason, and writes
// nothing, also to the files whose records come first.
struct StartUpProblem {
    const char* name;
    const char* file;  // the region file made unusable
    std::function<bool(const std::string& path)> make;
    std::string detail;
};

void expectRefusedBeforeAnyRecord(const StartUpProblem& problem) {
    SCOPED_TRACE(problem.name);
    TempDir out, src;
    const std::string path = out.file(problem.file);
    if (!problem.make(path)) GTEST_SKIP() << "cannot make " << problem.name << " here";
    testing::writeBytes(src.file("codelist.inf"), kThreeRegions);
    const auto before = testing::filesIn(out.path());
    const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(quendra::texts::describeFailure(outcome), "cannot open " + path + ": " + problem.detail);
    EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome), "no record appended before the failure");
    EXPECT_EQ(testing::filesIn(out.path()), before) << "nothing written";
    for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) {
        if (name != std::string_view(problem.file)) {
            EXPECT_FALSE(fs::exists(out.path() / name)) << name;
        }
    }
}

TEST(WholeRunFailure, RegionFileThatIsADirectoryIsFoundBeforeAnyRecord) {
    for (const char* file : {"pale.dat", "us.dat", "jap.dat"}) {
        expectRefusedBeforeAnyRecord(
            {file, file, [](const std::string& path) { return fs::create_directory(path); }, kDirectoryOpenError});
    }
}

#ifndef _WIN32
// A full disk shows only when writing: the record before stays whole.
TEST(WholeRunFailure, FullDisk) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out, src;
    fs::create_symlink("/dev/full", out.path() / "us.dat");
    testing::writeBytes(src.file("codelist.inf"), kThreeRegions);
    const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot write");
    EXPECT_EQ(outcome.line, 7);
    EXPECT_EQ(outcome.detail, "No space left on device");
    EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome),
              "1 record appended before the failure: pale.dat 1");
    EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"),
              "[SLES_000.01]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n");
    EXPECT_FALSE(fs::exists(out.path() / "jap.dat"));
}

TEST(WholeRunFailure, UnusableRegionFilesAreFoundBeforeAnyRecord) {
    const StartUpProblem cases[] = {
        {"a FIFO", "us.dat", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "is not a regular file"},
        {"a block device", "us.dat", testing::makeBlockDevice, "is not a regular file"},
        {"a link to a block device", "jap.dat",
         [](const std::string& path) {
             const std::string device = path + ".device";
             return testing::makeBlockDevice(device) && ::symlink(device.c_str(), path.c_str()) == 0;
         },
         "is not a regular file"},
        {"a socket", "us.dat", testing::makeSocket, "is not a regular file"},
    };
    for (const auto& problem : cases) expectRefusedBeforeAnyRecord(problem);
}

// A FIFO that a reader holds open would take the data: it is refused all the
// same, and the reader gets nothing.
TEST(WholeRunFailure, FifoWithAReaderGetsNothing) {
    TempDir out, src;
    ASSERT_EQ(::mkfifo(out.file("us.dat").c_str(), 0600), 0);
    const int reader = ::open(out.file("us.dat").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    testing::writeBytes(src.file("codelist.inf"), kThreeRegions);
    const bool refused = testing::runWithTimeLimit(20, [&] {
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
        return outcome.status == RunStatus::Failed && outcome.line == 0 && outcome.detail == "is not a regular file";
    });
    EXPECT_TRUE(refused) << "the run hung or did not name the FIFO";
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the reader received data";
    ::close(reader);
    EXPECT_FALSE(fs::exists(out.path() / "pale.dat"));
}

// Permission bits do not stop root, so these run as nobody: a region file
// the user may not write, and a folder where no region file can be made.
TEST(WholeRunFailure, RegionFileOrFolderTheUserMayNotWriteIsFoundBeforeAnyRecord) {
    TempDir src = TempDir::reachableByEveryone();
    testing::writeBytes(src.file("codelist.inf"), kThreeRegions);
    fs::permissions(src.file("codelist.inf"), fs::perms::owner_read | fs::perms::others_read);

    TempDir readOnlyFile = TempDir::reachableByEveryone();
    fs::permissions(readOnlyFile.path(), fs::perms::all);
    testing::writeBytes(readOnlyFile.file("jap.dat"), "[OLD_000.01]\r\n\r\n");
    fs::permissions(readOnlyFile.file("jap.dat"), fs::perms::owner_read | fs::perms::others_read);
    const bool fileRefused = testing::runAsUnprivileged([&] {
        const RunOutcome outcome = convertInto(readOnlyFile, src.file("codelist.inf"));
        return outcome.status == RunStatus::Failed &&
               quendra::texts::describeFailure(outcome) ==
                   "cannot open " + readOnlyFile.file("jap.dat") + ": Permission denied";
    });
    EXPECT_TRUE(fileRefused);
    EXPECT_EQ(testing::filesIn(readOnlyFile.path()),
              (std::map<std::string, std::string>{{"jap.dat", "[OLD_000.01]\r\n\r\n"}}));

    TempDir lockedFolder = TempDir::reachableByEveryone();
    const bool folderRefused = testing::runAsUnprivileged([&] {
        const RunOutcome outcome = convertInto(lockedFolder, src.file("codelist.inf"));
        return outcome.status == RunStatus::Failed &&
               quendra::texts::describeFailure(outcome) == "cannot append in " + lockedFolder.str() +
                                                               ": is not writable: "
                                                               "Permission denied";
    });
    EXPECT_TRUE(folderRefused);
    EXPECT_TRUE(testing::filesIn(lockedFolder.path()).empty());
}

// An unfinished last line is ended in the same write as the first record:
// when that write fails, the file is as it was.
TEST(WholeRunFailure, FailedFirstWriteLeavesAnUnfinishedLineAsItWas) {
    TempDir out, src;
    testing::writeBytes(out.file("pale.dat"), "c1=80000000 0001");
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00001\r\n\"" + std::string(3000, 'x') + "\r\n1\r\n.end\r\n");
    const bool reported = testing::runWithFileSizeLimit(1000, [&] {
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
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
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot write" && outcome.line == 7 &&
               outcome.detail == "File too large";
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
        const RunOutcome outcome = convertInto(out, src.file("codelist.inf"));
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot open" && outcome.line == 0 &&
               outcome.file == src.file("codelist.inf") && outcome.detail == "Permission denied";
    });
    EXPECT_TRUE(reported) << "the outcome did not name the failure";
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}
#endif  // _WIN32

}  // namespace
}  // namespace quendra::conversion
