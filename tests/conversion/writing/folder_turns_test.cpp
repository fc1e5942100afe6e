// Runs that meet in one folder: an appending run and a replacing run take
// turns under the folder's lock, a run that waits says so once and can be
// stopped meanwhile, and a region file another program moves away during a
// run is named instead of being written into the void.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion/writing/region_folder_lock.h"
#include "platform/folder_lock.h"
#include "support/temp_dir.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using platform::FolderLock;
using testing::TempDir;

const std::string kSource = "#G#SLUS-00011#\r\n\"c\r\n1\r\n.end\r\n";
const std::string kRecord = "[SLUS_000.11]\r\nt=US\r\nn=G\r\nc=1\r\nd1=c\r\nc1=1\r\n\r\n";

// Another run's hold on the folder, on a thread of its own, let go when
// `release` is set.
class OtherRun {
public:
    OtherRun(const std::string& folder, FolderLock::Kind kind) {
        std::promise<bool> taken;
        auto heldNow = taken.get_future();
        thread_ = std::thread([this, folder, kind, taken = std::move(taken)]() mutable {
            auto lock = FolderLock::tryTake(folder, kind);
            taken.set_value(lock.ok() && lock.value().has_value());
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        held_ = heldNow.get();
    }
    ~OtherRun() {
        release = true;
        thread_.join();
    }
    bool held() const { return held_; }
    std::atomic<bool> release{false};

private:
    std::thread thread_;
    bool held_ = false;
};

// While a replacing run holds the folder, an appending run waits, says so
// once, and appends when the other run is done.
TEST(FolderTurns, AnAppendingRunWaitsForAReplacingOne) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "appending");
        TempDir out, src;
        testing::writeBytes(src.file("codelist.inf"), kSource);
        OtherRun other(out.str(), FolderLock::Kind::Exclusive);
        ASSERT_TRUE(other.held());
        int told = 0;
        RunOptions options;
        options.replace = replacing;
        options.waitingForFolder = [&] {
            ++told;
            EXPECT_FALSE(fs::exists(out.path() / "us.dat")) << "nothing written while the other run holds the folder";
            other.release = true;
        };
        const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
        ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), kRecord);
    }
}

// Appending runs share the folder where the system lets them: none waits.
TEST(FolderTurns, AppendingRunsNeedNotWaitForEachOther) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows every run has the folder alone";
#endif
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), kSource);
    OtherRun other(out.str(), FolderLock::Kind::Shared);
    ASSERT_TRUE(other.held());
    RunOptions options;
    options.waitingForFolder = [&] { ADD_FAILURE() << "an appending run waited for another"; };
    EXPECT_EQ(convertSource(src.file("codelist.inf"), out.str(), options).status, RunStatus::Converted);
}

// A run asked to stop while it waits stops there, with nothing written.
TEST(FolderTurns, AWaitingRunCanBeInterrupted) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "appending");
        TempDir out, src;
        testing::writeBytes(src.file("codelist.inf"), kSource);
        testing::writeBytes(out.file("us.dat"), "; old\r\n");
        OtherRun other(out.str(), FolderLock::Kind::Exclusive);
        Interruption interruption;
        RunOptions options;
        options.replace = replacing;
        options.interruption = &interruption;
        options.waitingForFolder = [&] { interruption.request(2); };
        const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
        EXPECT_EQ(outcome.status, RunStatus::Interrupted);
        EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), "; old\r\n");
        EXPECT_EQ(
            quendra::texts::describeAppendedBeforeFailure(outcome),
            replacing ? "no region file replaced: all left as they were" : "no record appended before the interrupt");
    }
}

// The writer holds each file from its first record on: another program that
// moves it away (or deletes it) meanwhile takes the records with it, and
// the run names the file and the first record that went.
TEST(FolderTurns, ARegionFileMovedAwayDuringTheRunIsNamed) {
    TempDir out;
    RegionFileWriter writer(out.str());
    std::string record = kRecord;
    writer.write(RecordInfo{Region::Us, 4, 1, 0}, record);
    std::error_code refused;
    fs::rename(out.path() / "us.dat", out.path() / "moved.dat", refused);
#ifdef _WIN32
    // Windows lets no program move a file the run holds: nothing can go
    // missing there.
    EXPECT_TRUE(refused) << "moved while held";
    writer.finish();
    return;
#endif
    ASSERT_FALSE(refused) << refused.message();
    record = kRecord;
    writer.write(RecordInfo{Region::Us, 9, 1, 0}, record);
    try {
        writer.finish();
        ADD_FAILURE() << "the move went unnoticed";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.reason, "cannot write");
        EXPECT_EQ(failure.file, out.file("us.dat"));
        EXPECT_EQ(failure.detail,
                  "another program moved or deleted it while the run appended to it; the records from line 4 on "
                  "went with it");
    }
}

// What the run reports once every record is in its file and the file
// closes or was moved: a failed run, all its records counted.
TEST(FolderTurns, AFileMovedAtTheEndFailsTheRun) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), kSource);
    struct MovingWriter : RegionFileWriter {
        using RegionFileWriter::RegionFileWriter;
        void write(const RecordInfo& info, std::string& record) override {
            RegionFileWriter::write(info, record);
            std::error_code refused;
            fs::rename(pathOf(info.region), pathOf(info.region) + ".moved", refused);
            moveRefused = moveRefused || static_cast<bool>(refused);
        }
        bool moveRefused = false;
    } writer(out.str());
    const RunOutcome outcome = convertSourceWith(src.file("codelist.inf"), writer);
#ifdef _WIN32
    // Windows lets no program move a file the run holds.
    EXPECT_TRUE(writer.moveRefused);
    EXPECT_EQ(outcome.status, RunStatus::Converted);
    return;
#endif
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.counts.totalRecords(), 1);
    EXPECT_NE(quendra::texts::describeFailure(outcome).find("the records from line 4 on went with it"),
              std::string::npos)
        << quendra::texts::describeFailure(outcome);
}

}  // namespace
}  // namespace quendra::conversion
