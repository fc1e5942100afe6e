// Copies of quendra-convert.exe appending to the same region files at once.
// Each append takes the file for itself: under Wine two appends at the same
// moment would otherwise land at one offset, and records would overwrite
// and cut into each other.

#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <filesystem>
#include <string>

#include "region_records.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;

// Three copies convert an 8 MB source of 150 records of about 75 KB each
// into one folder: every region file holds each record of a single run
// exactly three times, each whole.
TEST(QuendraConvertWin32, CopiesConvertingAtOnceAppendWholeRecords) {
    constexpr int kCopies = 3;
    constexpr int kGames = 150;
    TempDir work;
    const std::string source = work.file("codelist.inf");
    testing::writeBytes(source, testing::sourceOfLargeGames(kGames, 2000));
    const fs::path alone = work.path() / "alone";
    const fs::path together = work.path() / "together";
    fs::create_directory(alone);
    fs::create_directory(together);

    const ProcessResult single = testing::runProcess(kConvert, {"-o", alone.string(), source});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // Started held, then let go together, so that their runs overlap.
    std::deque<testing::StartedProcess> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        copies.emplace_back(kConvert, std::vector<std::string>{"-o", together.string(), source}, CREATE_SUSPENDED);
    }
    for (const testing::StartedProcess& copy : copies) copy.resume();
    for (testing::StartedProcess& copy : copies) {
        const ProcessResult result = copy.wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }

    for (const char* name : testing::kRegionFiles) {
        SCOPED_TRACE(name);
        const std::string once = testing::readBytes(alone / name);
        const std::string thrice = testing::readBytes(together / name);
        const auto records = testing::tally(testing::piecesOf(once));
        ASSERT_EQ(records.size(), std::size_t{kGames / 3}) << "the single run's records are not all different";
        EXPECT_EQ(thrice.size(), kCopies * once.size());
        const auto pieces = testing::tally(testing::piecesOf(thrice));
        int strangers = 0;
        for (const auto& [piece, count] : pieces) {
            if (!records.contains(piece)) strangers += count;
        }
        int miscounted = 0;
        for (const auto& [record, count] : records) {
            const auto found = pieces.find(record);
            if ((found == pieces.end() ? 0 : found->second) != kCopies * count) ++miscounted;
        }
        EXPECT_EQ(strangers, 0) << "pieces that are no whole record of the single run";
        EXPECT_EQ(miscounted, 0) << "records not written " << kCopies << " times";
    }
}

}  // namespace
}  // namespace quendra::cli
