// The engine on Windows: region files that cannot be written or are held by
// another program, and paths outside ASCII.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "conversion/writing/region_checks.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion_test_support.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kTwoGames = fs::path(QUENDRA_CONVERSION_FIXTURES) / "two_games";
// Zoë\Список, in UTF-8.
const std::string kNonAsciiFolders = "Zo\xC3\xAB\\\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA";

struct UnwritableCase {
    std::string name;
    std::function<void(const std::string& path)> make;
    bool keepsOldContent;  // the region file is a file whose bytes must stay
    std::string detail;    // the reason given, in the same words as on POSIX systems
};

class UnwritableRegionFile : public ::testing::TestWithParam<UnwritableCase> {};

// The first game goes to us.dat, the second to pale.dat, which cannot be
// written: the run fails before its first record, names the file and the
// reason, us.dat is not even created and pale.dat keeps every byte it had.
TEST_P(UnwritableRegionFile, RefusedBeforeAnyRecord) {
    TempDir out;
    const std::string pale = out.file("pale.dat");
    GetParam().make(pale);
    const std::string paleBefore = GetParam().keepsOldContent ? testing::readBytes(pale) : "";

    const RunOutcome outcome = convertSource((kTwoGames / "codelist.inf").string(), out.str());

    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(quendra::texts::describeFailure(outcome), "cannot open " + pale + ": " + GetParam().detail);
    EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome), "no record appended before the failure");
    EXPECT_FALSE(fs::exists(out.file("us.dat"))) << "the record before pale.dat's was written";
    if (GetParam().keepsOldContent) {
        EXPECT_EQ(testing::readBytes(pale), paleBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnwritableRegionFile,
    ::testing::Values(UnwritableCase{"DirectoryOfThatName", [](const std::string& path) { fs::create_directory(path); },
                                     false, "Is a directory"},
                      UnwritableCase{"ReadOnlyFile",
                                     [](const std::string& path) {
                                         testing::writeBytes(path, "[OLD_000.01]\r\nt=PAL\r\nn=Old\r\nc=0\r\n\r\n");
                                         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
                                     },
                                     true, "Permission denied"}),
    [](const auto& param) { return param.param.name; });

// Another program holds pale.dat open. Appending takes the file for itself,
// so that no other append can land between; how long the run waits for
// that, and whether it appends, depends on what the holder allows.
class HeldRegionFile {
public:
    HeldRegionFile(const std::string& path, DWORD access, DWORD share)
        : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldRegionFile() { release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

RunOutcome convertTwoGamesInto(const TempDir& out) {
    return convertSource((kTwoGames / "codelist.inf").string(), out.str());
}

// A writer that lets others write too (a log kept open) does not stop the
// run: the records are appended beside it, as before.
TEST(HeldRegionFile, OpenForWritingByAnotherProgramIsAppendedTo) {
    TempDir out;
    const HeldRegionFile holder(out.file("pale.dat"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.held());
    const RunOutcome outcome = convertTwoGamesInto(out);
    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(kTwoGames / "expected"));
}

// A program that refuses others writing (another copy's append, a reader
// for a moment) is waited for.
TEST(HeldRegionFile, HeldWithWritingRefusedForAMomentIsWaitedFor) {
    TempDir out;
    HeldRegionFile holder(out.file("pale.dat"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(holder.held());
    std::thread letGo([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        holder.release();
    });
    const RunOutcome outcome = convertTwoGamesInto(out);
    letGo.join();
    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(kTwoGames / "expected"));
}

// Held so for longer than the run waits (10 seconds): the run fails before
// its first record, as for a file it may not write.
TEST(HeldRegionFile, HeldWithWritingRefusedForLongFailsBeforeAnyRecord) {
    TempDir out;
    const HeldRegionFile holder(out.file("pale.dat"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = convertTwoGamesInto(out);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(quendra::texts::describeFailure(outcome), "cannot open " + out.file("pale.dat") + ": Permission denied");
    EXPECT_FALSE(fs::exists(out.file("us.dat")));
    EXPECT_GE(waited, std::chrono::seconds(9)) << "the run did not wait for the file";
}

// A run that replaces judges the files before it reads its source, without
// the folder's lock: another run appending holds a file with writing
// refused, or a run starting holds it so for a moment to judge it for
// appending. Neither says anything of whether the file can be replaced.
TEST(HeldRegionFile, HeldWithWritingRefusedIsNoReasonNotToReplace) {
    TempDir out;
    testing::writeBytes(out.file("pale.dat"), "[OLD_000.01]\r\nt=PAL\r\nn=Old\r\nc=0\r\n\r\n");
    const HeldRegionFile holder(out.file("pale.dat"), FILE_APPEND_DATA, FILE_SHARE_READ);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    const std::vector<RunFailure> problems = regionFileProblems(out.str(), true);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(problems.empty()) << problems.front().reason << ": " << problems.front().detail;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "waited for the holder's turn";
}

// Source and region files in folders whose names are not ASCII: the path
// text is UTF-8 and reaches the system as what it spells.
TEST(NonAsciiPaths, SourceAndRegionFilesConvert) {
    TempDir root;
    const std::string folder = root.str() + "\\" + kNonAsciiFolders;
    fs::create_directories(testing::utf8Path(folder));
    const std::string source = folder + "\\codelist.inf";
    fs::copy_file(kTwoGames / "codelist.inf", testing::utf8Path(source));

    const RunOutcome outcome = convertSource(source, folder);

    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    auto written = testing::filesIn(testing::utf8Path(folder));
    written.erase("codelist.inf");
    EXPECT_EQ(written, testing::filesIn(kTwoGames / "expected"));
}

}  // namespace
}  // namespace quendra::conversion
