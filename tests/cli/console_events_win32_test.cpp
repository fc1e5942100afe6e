// quendra-convert.exe stopped from its console: Ctrl-C (and Ctrl-Break where
// the system can raise it) while a run appends records of megabytes. The
// run stops between two records, so every region file ends at a record's
// end, stderr names what was appended, and the exit status is 128 + the
// signal's number (130, 149).
//
// A program of its own: this process gives up the console it was started
// with for a new one, shared with each child it starts, and the event
// reaches every process on that console (this one lets it pass).

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "region_records.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;

BOOL WINAPI letPass(DWORD) {
    return TRUE;
}

class ConsoleEvents : public ::testing::Test {
protected:
    // Twelve records of about 2 MB, four per region file.
    static void SetUpTestSuite() {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << testing::windowsErrorText(GetLastError());
        SetConsoleCtrlHandler(&letPass, TRUE);
        work_ = new TempDir;
        source_ = work_->file("codelist.inf");
        testing::writeBytes(source_, testing::sourceOfLargeGames(12, 50000));
        const std::string whole = work_->file("whole");
        fs::create_directory(whole);
        const ProcessResult run = testing::runProcess(kConvert, {"-o", whole, source_});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const char* name : testing::kRegionFiles) wholeRun_.push_back(testing::readBytes(fs::path(whole) / name));
    }
    static void TearDownTestSuite() {
        delete work_;
        SetConsoleCtrlHandler(&letPass, FALSE);
        FreeConsole();
    }

    static std::uint64_t bytesIn(const fs::path& folder) {
        std::uint64_t total = 0;
        for (const char* name : testing::kRegionFiles) {
            std::error_code missing;
            const auto size = fs::file_size(folder / name, missing);
            if (!missing) total += size;
        }
        return total;
    }

    static std::uint64_t wholeRunBytes() {
        std::uint64_t total = 0;
        for (const std::string& bytes : wholeRun_) total += bytes.size();
        return total;
    }

    // Waits until the child ended or `share` of a whole run's bytes are in
    // folder.
    static void waitForShare(const testing::StartedProcess& child, const fs::path& folder, double share) {
        const auto goal = static_cast<std::uint64_t>(share * static_cast<double>(wholeRunBytes()));
        while (WaitForSingleObject(child.handle(), 1) == WAIT_TIMEOUT && bytesIn(folder) <= goal) {
        }
    }

    // Each region file in folder is the start of the whole run's file, cut
    // at a record's end; returns the records per file.
    static std::vector<std::size_t> expectWholeRecordsOnly(const fs::path& folder) {
        std::vector<std::size_t> counts;
        for (std::size_t file = 0; file < wholeRun_.size(); ++file) {
            const char* name = testing::kRegionFiles[file];
            const std::string bytes = fs::exists(folder / name) ? testing::readBytes(folder / name) : "";
            std::size_t records = 0;
            std::size_t end = 0;
            for (const std::string& record : testing::piecesOf(wholeRun_[file])) {
                if (end + record.size() > bytes.size()) break;
                end += record.size();
                ++records;
            }
            EXPECT_EQ(bytes.size(), end) << name << " does not end at a record's end";
            EXPECT_EQ(bytes, wholeRun_[file].substr(0, bytes.size())) << name << " is not the start of the whole run's";
            counts.push_back(records);
        }
        return counts;
    }

    // "3 records appended before the interrupt: pale.dat 1, jap.dat 1, us.dat 1"
    static std::string appendedBeforeTheInterrupt(const std::vector<std::size_t>& counts) {
        std::size_t total = 0;
        std::string files;
        for (std::size_t file = 0; file < counts.size(); ++file) {
            total += counts[file];
            if (counts[file] == 0) continue;
            files += (files.empty() ? " " : ", ") + std::string(testing::kRegionFiles[file]) + " " +
                     std::to_string(counts[file]);
        }
        if (total == 0) return "no record appended before the interrupt";
        return std::to_string(total) + (total == 1 ? " record" : " records") + " appended before the interrupt:" +
               files;
    }

    // Starts a conversion, raises the event once `share` of the records'
    // bytes are written, and checks what the run left. False when the
    // system could not raise the event.
    static bool stopAt(double share, DWORD event, const char* eventName, int interruptedStatus,
                       bool mayHaveFinished) {
        TempDir out;
        testing::StartedProcess child(kConvert, {"-o", out.str(), source_},
                                      event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0);
        EXPECT_TRUE(child.started());
        waitForShare(child, out.path(), share);
        // Ctrl-C goes to every process on the console; Ctrl-Break to the
        // child's own group.
        const bool raised = GenerateConsoleCtrlEvent(event, event == CTRL_BREAK_EVENT ? child.id() : 0) != 0;
        const DWORD raiseError = GetLastError();
        const ProcessResult result = child.wait();
        const std::vector<std::size_t> counts = expectWholeRecordsOnly(out.path());
        std::printf("%s at %.1f of the bytes: exit status %d, records %zu, %zu, %zu\n", eventName, share,
                    result.exitCode, counts[0], counts[1], counts[2]);
        if (!raised) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            std::printf("%s could not be raised: %s\n", eventName, testing::windowsErrorText(raiseError).c_str());
            return false;
        }
        if (result.exitCode == 0 && mayHaveFinished) {
            EXPECT_EQ(bytesIn(out.path()), wholeRunBytes()) << "the run ended early without saying so";
            return true;
        }
        EXPECT_EQ(result.exitCode, interruptedStatus) << result.err;
        const std::string head = "quendra-convert: line ";
        const std::string tail = std::string(": interrupted by ") + eventName + "\nquendra-convert: " +
                                 appendedBeforeTheInterrupt(counts) + "\n";
        const bool said = result.err.size() > head.size() + tail.size() && result.err.starts_with(head) &&
                          result.err.ends_with(tail) &&
                          result.err.find_first_not_of("0123456789", head.size()) == result.err.size() - tail.size();
        EXPECT_TRUE(said) << result.err << "expected: " << head << "N" << tail;
        EXPECT_LT(bytesIn(out.path()), wholeRunBytes()) << "the run was not stopped";
        return true;
    }

    static TempDir* work_;
    static std::string source_;
    static std::vector<std::string> wholeRun_;
};

TempDir* ConsoleEvents::work_ = nullptr;
std::string ConsoleEvents::source_;
std::vector<std::string> ConsoleEvents::wholeRun_;

// At the first record the run has most of its work ahead and must stop;
// later ones may come after its end.
TEST_F(ConsoleEvents, CtrlCStopsTheRunBetweenTwoRecords) {
    const struct {
        double share;
        bool mayHaveFinished;
    } moments[] = {{0.0, false}, {0.3, true}, {0.7, true}};
    for (const auto& moment : moments) {
        SCOPED_TRACE("at " + std::to_string(moment.share) + " of the bytes");
        EXPECT_TRUE(stopAt(moment.share, CTRL_C_EVENT, "Ctrl-C", 130, moment.mayHaveFinished))
            << "Ctrl-C could not be raised";
    }
}

// Wine raises Ctrl-C alone; where Ctrl-Break cannot be raised, the run goes
// on to its end, whole, and the test says so.
TEST_F(ConsoleEvents, CtrlBreakStopsTheRunBetweenTwoRecords) {
    if (!stopAt(0.0, CTRL_BREAK_EVENT, "Ctrl-Break", 149, false)) {
        GTEST_SKIP() << "this system cannot raise Ctrl-Break for a process group";
    }
    stopAt(0.5, CTRL_BREAK_EVENT, "Ctrl-Break", 149, true);
}

}  // namespace
}  // namespace quendra::cli
