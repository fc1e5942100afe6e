// Copies of quendra-convert that meet in one folder, the second started at
// one of 20 moments of the first's run: a plain conversion during a
// --replace, and two --replace. They
// take turns under the folder's lock, so every run exits 0 and the folder
// ends as the two runs, one after the other in either order, leave it: no
// record is lost, none stands twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_lock.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "runs_meet_support.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
constexpr int kRaces = 20;

class RunsThatMeet : public FolderOfRuns {
protected:
    // Starts both runs, the second `lag` after the first, and tells what
    // each said and how the folder ends.
    static std::pair<std::vector<ProcessResult>, Files> race(const std::string& first, const std::string& second,
                                                             std::chrono::milliseconds lag, const TempDir& out) {
        copyOld(out);
        const testing::StartedProcess one = testing::startProcess(kConvert, argsOf(first, out));
        std::this_thread::sleep_for(lag);
        const testing::StartedProcess two = testing::startProcess(kConvert, argsOf(second, out));
        std::vector<ProcessResult> results = {testing::waitForProcess(one), testing::waitForProcess(two)};
        return {results, testing::filesIn(out.path())};
    }
    void checkRaces(const std::string& first, const std::string& second) {
        const Files oneThenTwo = inTurn({first, second}), twoThenOne = inTurn({second, first});
        ASSERT_NE(oneThenTwo, twoThenOne) << "the two orders must be told apart";
        int ordersSeen[2] = {0, 0};
        for (int attempt = 0; attempt < kRaces; ++attempt) {
            SCOPED_TRACE("race " + std::to_string(attempt));
            TempDir out;
            // The second starts at a different moment of the first's run each time.
            const auto [results, files] = race(first, second, std::chrono::milliseconds(3 * attempt), out);
            for (const ProcessResult& result : results) EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(files == oneThenTwo || files == twoThenOne) << "records lost or stored twice";
            ++ordersSeen[files == oneThenTwo ? 0 : 1];
        }
        std::printf("%s then %s: %d races, %s first in %d\n", first.c_str(), second.c_str(), kRaces, first.c_str(),
                    ordersSeen[0]);
    }
};

TEST_F(RunsThatMeet, APlainConversionDuringAReplace) {
    checkRaces("a", "b");
}

TEST_F(RunsThatMeet, TwoReplacesAtOnce) {
    checkRaces("a", "c");
}

// While another run holds the folder, a run says once that it waits, and
// goes on when the folder is let go.
TEST_F(RunsThatMeet, ARunThatWaitsSaysSoOnce) {
    for (const std::string run : {"a", "b"}) {
        SCOPED_TRACE(run);
        TempDir out;
        copyOld(out);
        auto held = platform::FolderLock::tryTake(out.str(), platform::FolderLock::Kind::Exclusive);
        ASSERT_TRUE(held.ok() && held.value());
        const testing::StartedProcess child = testing::startProcess(kConvert, argsOf(run, out));
        // Long enough for a run that does not wait to have finished.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(old_->path())) << "written while it should wait";
        held.value().reset();
        const ProcessResult result = testing::waitForProcess(child);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err,
                  "quendra-convert: waiting for another Quendra run to finish writing in " + out.str() + "\n");
    }
}

// A run interrupted while it waits ends at once, with nothing written.
TEST_F(RunsThatMeet, ARunInterruptedWhileItWaitsWritesNothing) {
    TempDir out;
    copyOld(out);
    auto held = platform::FolderLock::tryTake(out.str(), platform::FolderLock::Kind::Exclusive);
    ASSERT_TRUE(held.ok() && held.value());
    const testing::StartedProcess child = testing::startProcess(kConvert, argsOf("b", out));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child.pid, SIGINT);
    const ProcessResult result = testing::waitForProcess(child);
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.err, "quendra-convert: waiting for another Quendra run to finish writing in " + out.str() +
                              "\nquendra-convert: interrupted by SIGINT\n"
                              "quendra-convert: no record appended before the interrupt\n");
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(old_->path()));
}

}  // namespace
}  // namespace quendra::cli
