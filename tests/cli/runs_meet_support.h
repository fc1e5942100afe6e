#pragma once

// The sources and the folder that tests of copies of quendra-convert
// meeting in one folder start from.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quendra::cli {

using Files = std::map<std::string, std::string>;

// Games numbered from `first`, in all three regions, with cheats named
// after `label`: about 140 bytes of source per cheat.
inline std::string gamesFrom(int first, int count, const std::string& label, int cheats) {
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

// The folder holds games 0-2999; run "a" replaces games 0-999, "c" games
// 1000-1999, and "b" appends games 5000-5999 that no one else has.
class FolderOfRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sources_ = new testing::TempDir;
        testing::writeBytes(sources_->file("old.inf"), gamesFrom(0, 3000, "Old", 20));
        testing::writeBytes(sources_->file("a.inf"), gamesFrom(0, 1000, "A", 20));
        testing::writeBytes(sources_->file("b.inf"), gamesFrom(5000, 1000, "B", 20));
        testing::writeBytes(sources_->file("c.inf"), gamesFrom(1000, 1000, "C", 20));
        old_ = new testing::TempDir;
        ASSERT_EQ(testing::runProcess(QUENDRA_CONVERT, {"-q", "-o", old_->str(), source("old")}).exitCode, 0);
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete old_;
    }
    static std::string source(const std::string& name) { return sources_->file(name + ".inf"); }
    static std::vector<std::string> argsOf(const std::string& run, const testing::TempDir& out) {
        std::vector<std::string> args = {"-q", "-o", out.str(), source(run)};
        if (run != "b") args.insert(args.begin(), "--replace");
        return args;
    }
    static void copyOld(const testing::TempDir& out) {
        for (const auto& [name, bytes] : testing::filesIn(old_->path())) testing::writeBytes(out.path() / name, bytes);
    }
    // What the folder holds after the runs, one after the other.
    static Files inTurn(const std::vector<std::string>& runs) {
        testing::TempDir out;
        copyOld(out);
        for (const std::string& run : runs) {
            EXPECT_EQ(testing::runProcess(QUENDRA_CONVERT, argsOf(run, out)).exitCode, 0);
        }
        return testing::filesIn(out.path());
    }

    static inline testing::TempDir* sources_ = nullptr;
    static inline testing::TempDir* old_ = nullptr;
};

}  // namespace quendra::cli
