// Copies of quendra-convert.exe that meet in one folder, under Wine: a
// plain conversion during a --replace and two --replace take turns under
// the folder's lock (every run exits 0, no record lost or stored twice),
// and a --replace killed at any moment leaves each region file old or new
// and nothing else in the folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "runs_meet_support.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
constexpr int kRaces = 5;

class RunsThatMeetWin32 : public FolderOfRuns {
protected:
    // Both runs started held, then let go together, the second `lag` later.
    void checkRaces(const std::string& first, const std::string& second) {
        const Files oneThenTwo = inTurn({first, second}), twoThenOne = inTurn({second, first});
        for (int attempt = 0; attempt < kRaces; ++attempt) {
            SCOPED_TRACE("race " + std::to_string(attempt));
            TempDir out;
            copyOld(out);
            testing::StartedProcess one(kConvert, argsOf(first, out), CREATE_SUSPENDED);
            testing::StartedProcess two(kConvert, argsOf(second, out), CREATE_SUSPENDED);
            one.resume();
            Sleep(static_cast<DWORD>(40 * attempt));
            two.resume();
            for (ProcessResult result : {one.wait(), two.wait()}) EXPECT_EQ(result.exitCode, 0) << result.err;
            const Files files = testing::filesIn(out.path());
            EXPECT_TRUE(files == oneThenTwo || files == twoThenOne) << "records lost or stored twice";
        }
    }
};

TEST_F(RunsThatMeetWin32, APlainConversionDuringAReplace) {
    checkRaces("a", "b");
}

TEST_F(RunsThatMeetWin32, TwoReplacesAtOnce) {
    checkRaces("a", "c");
}

// Every name in folder, hidden files too.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ended by TerminateProcess, as the task manager ends a program, at moments
// spread over the run: each file old or new, no scratch file, no new file
// under a hidden name.
TEST_F(RunsThatMeetWin32, AKilledReplaceLeavesEachFileOldOrNewAndNothingElse) {
    const Files replaced = inTurn({"c"});
    const Files before = testing::filesIn(old_->path());
    int old = 0, fresh = 0;
    for (const DWORD after : {0, 15, 30, 45, 60, 80, 100, 130, 160, 200, 300}) {
        SCOPED_TRACE("killed after " + std::to_string(after) + " ms");
        TempDir out;
        copyOld(out);
        testing::StartedProcess run(kConvert, argsOf("c", out));
        Sleep(after);
        TerminateProcess(run.handle(), 9);
        run.wait();
        for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) {
            const std::string now = testing::readBytes(out.path() / name);
            const bool isOld = now == before.at(name), isNew = now == replaced.at(name);
            EXPECT_TRUE(isOld || isNew) << name << " is a mix of " << now.size() << " bytes";
            old += isOld;
            fresh += isNew;
        }
        EXPECT_EQ(namesIn(out.path()), (std::vector<std::string>{"jap.dat", "pale.dat", "us.dat"}));
    }
    std::printf("%d files found old, %d new\n", old, fresh);
}

}  // namespace
}  // namespace quendra::cli
