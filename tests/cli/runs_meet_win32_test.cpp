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

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
const char* const kRegionFiles[] = {"pale.dat", "jap.dat", "us.dat"};
constexpr int kRaces = 5;

std::string gamesFrom(int first, int count, const std::string& label, int cheats) {
    static const char* const kRegions[] = {"SLUS", "SLES", "SLPS"};
    std::string source;
    for (int game = first; game < first + count; ++game) {
        source += "#" + label + " " + std::to_string(game) + "#" + kRegions[game % 3] + "-" +
                  std::to_string(10000 + game) + "#\r\n";
        for (int cheat = 0; cheat < cheats; ++cheat) {
            source += "\"" + label + " cheat " + std::to_string(cheat) + "\r\n80" + std::to_string(100000 + cheat) +
                      " 0001\r\n";
        }
    }
    return source + ".end\r\n";
}

class RunsThatMeetWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sources_ = new TempDir;
        testing::writeBytes(sources_->file("old.inf"), gamesFrom(0, 3000, "Old", 20));
        testing::writeBytes(sources_->file("a.inf"), gamesFrom(0, 1000, "A", 20));
        testing::writeBytes(sources_->file("b.inf"), gamesFrom(5000, 1000, "B", 20));
        testing::writeBytes(sources_->file("c.inf"), gamesFrom(1000, 1000, "C", 20));
        old_ = new TempDir;
        ASSERT_EQ(testing::runProcess(kConvert, {"-q", "-o", old_->str(), source("old")}).exitCode, 0);
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete old_;
    }
    static std::string source(const std::string& name) { return sources_->file(name + ".inf"); }
    static std::vector<std::string> argsOf(const std::string& run, const TempDir& out) {
        std::vector<std::string> args = {"-q", "-o", out.str(), source(run)};
        if (run != "b") args.insert(args.begin(), "--replace");
        return args;
    }
    static void copyOld(const TempDir& out) {
        for (const char* name : kRegionFiles) fs::copy_file(old_->path() / name, out.path() / name);
    }
    static Files inTurn(const std::vector<std::string>& runs) {
        TempDir out;
        copyOld(out);
        for (const std::string& run : runs) EXPECT_EQ(testing::runProcess(kConvert, argsOf(run, out)).exitCode, 0);
        return testing::filesIn(out.path());
    }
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

    static TempDir* sources_;
    static TempDir* old_;
};

TempDir* RunsThatMeetWin32::sources_ = nullptr;
TempDir* RunsThatMeetWin32::old_ = nullptr;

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
        for (const char* name : kRegionFiles) {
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
