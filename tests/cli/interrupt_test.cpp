// quendra-convert stopped by SIGINT, SIGTERM or SIGHUP while it writes
// records of megabytes: every region file ends at a record's end, stderr
// names what was appended, and the exit status is 128 + the signal.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
const std::string kRegionFiles[] = {"pale.dat", "jap.dat", "us.dat"};

// Nine games of 40,000 cheats each, taking turns between the three region
// files: records of about 1.7 MB.
std::string sourceWithLargeRecords(const std::string& title = "Cheat ") {
    const char* serials[] = {"SLUS-0000", "SLES-0000", "SLPS-0000"};
    std::string source;
    for (int game = 0; game < 9; ++game) {
        source += "#Game " + std::to_string(game) + "#" + serials[game % 3] + std::to_string(game) + "#\r\n";
        for (int cheat = 0; cheat < 40000; ++cheat) {
            source +=
                "\"" + title + std::to_string(cheat) + "\r\n8000" + std::to_string(1000 + cheat % 9000) + " 0001\r\n";
        }
    }
    return source + ".end\r\n";
}

// Where each record of a region file ends: after its closing empty line,
// which is followed by the next section or by the file's end.
std::vector<std::size_t> recordEnds(const std::string& file) {
    std::vector<std::size_t> ends;
    for (std::size_t at = file.find("\r\n\r\n["); at != std::string::npos; at = file.find("\r\n\r\n[", at + 1)) {
        ends.push_back(at + 4);
    }
    if (!file.empty()) ends.push_back(file.size());
    return ends;
}

std::string appendedLine(const std::map<std::string, int>& records) {
    int total = 0;
    std::string perFile;
    for (const std::string& name : kRegionFiles) {
        const auto found = records.find(name);
        if (found == records.end() || found->second == 0) continue;
        total += found->second;
        perFile += (perFile.empty() ? ": " : ", ") + name + " " + std::to_string(found->second);
    }
    if (total == 0) return "quendra-convert: no record appended before the interrupt\n";
    return "quendra-convert: " + std::to_string(total) + (total == 1 ? " record" : " records") +
           " appended before the interrupt" + perFile + "\n";
}

// When the signal is sent: once the region files together hold `written`
// bytes (0: at once), and then after `ofTheRun` of an uninterrupted run's
// time.
struct Moment {
    std::uintmax_t written;
    double ofTheRun;
    int signal;
    const char* name;
};

std::uintmax_t bytesIn(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const std::string& name : kRegionFiles) {
        std::error_code missing;
        const std::uintmax_t size = fs::file_size(folder / name, missing);
        if (!missing) bytes += size;
    }
    return bytes;
}

bool stillRunning(pid_t child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until the files in folder hold `bytes`, or the child has ended.
void waitForBytes(const fs::path& folder, std::uintmax_t bytes, pid_t child) {
    while (bytes > 0 && bytesIn(folder) < bytes && stillRunning(child)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

class InterruptedConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source_ = new TempDir;
        testing::writeBytes(source_->file("codelist.inf"), sourceWithLargeRecords());
        whole_ = new TempDir;
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = testing::runProcess(kConvert, {"-q", "-o", whole_->str(), sourcePath()});
        runTime_ = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    static void TearDownTestSuite() {
        delete source_;
        delete whole_;
    }
    static std::string sourcePath() { return source_->file("codelist.inf"); }

    static TempDir* source_;
    static TempDir* whole_;  // the region files of an uninterrupted run
    static std::chrono::steady_clock::duration runTime_;
};

TempDir* InterruptedConversion::source_ = nullptr;
TempDir* InterruptedConversion::whole_ = nullptr;
std::chrono::steady_clock::duration InterruptedConversion::runTime_{};

TEST_F(InterruptedConversion, EveryRegionFileEndsAtARecordsEnd) {
    constexpr std::uintmax_t kMiB = 1 << 20;
    const Moment moments[] = {
        {0, 0.0, SIGINT, "SIGINT"},         {0, 0.1, SIGTERM, "SIGTERM"},        {1, 0.0, SIGHUP, "SIGHUP"},
        {kMiB, 0.0, SIGINT, "SIGINT"},      {3 * kMiB, 0.0, SIGTERM, "SIGTERM"}, {5 * kMiB, 0.0, SIGHUP, "SIGHUP"},
        {7 * kMiB, 0.0, SIGINT, "SIGINT"},  {9 * kMiB, 0.0, SIGTERM, "SIGTERM"}, {11 * kMiB, 0.0, SIGHUP, "SIGHUP"},
        {13 * kMiB, 0.0, SIGINT, "SIGINT"}, {0, 0.5, SIGHUP, "SIGHUP"},          {0, 1.5, SIGTERM, "SIGTERM"},
    };
    int stoppedPartWay = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE("after " + std::to_string(moment.written) + " bytes and " + std::to_string(moment.ofTheRun) +
                     " of the run, " + moment.name);
        TempDir out;
        const testing::StartedProcess child = testing::startProcess(kConvert, {"-q", "-o", out.str(), sourcePath()});
        waitForBytes(out.path(), moment.written, child.pid);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(runTime_ * moment.ofTheRun));
        ::kill(child.pid, moment.signal);
        const ProcessResult result = testing::waitForProcess(child);

        if (result.signal == moment.signal) {
            // Ended before the program had set its handlers: nothing begun.
            EXPECT_TRUE(testing::filesIn(out.path()).empty());
            continue;
        }
        std::map<std::string, int> records;
        bool whole = true;
        for (const std::string& name : kRegionFiles) {
            const std::string expected = testing::readBytes(whole_->path() / name);
            const std::string written = fs::exists(out.path() / name) ? testing::readBytes(out.path() / name) : "";
            EXPECT_EQ(expected.compare(0, written.size(), written), 0) << name << " is no start of the whole file";
            const std::vector<std::size_t> ends = recordEnds(expected);
            const auto end = std::find(ends.begin(), ends.end(), written.size());
            EXPECT_TRUE(written.empty() || end != ends.end())
                << name << " ends inside a record, at byte " << written.size() << " of " << expected.size();
            records[name] = written.empty() ? 0 : static_cast<int>(end - ends.begin()) + 1;
            whole = whole && written.size() == expected.size();
        }
        if (result.exitCode == 0) {
            EXPECT_TRUE(whole) << "a run that ended well wrote every record";
            continue;
        }
        EXPECT_EQ(result.exitCode, 128 + moment.signal) << result.err;
        const std::size_t firstLineEnd = result.err.find('\n') + 1;
        const std::regex interrupted(std::string("quendra-convert: (line [0-9]+: )?interrupted by ") + moment.name +
                                     "\n");
        EXPECT_TRUE(std::regex_match(result.err.substr(0, firstLineEnd), interrupted)) << result.err;
        EXPECT_EQ(result.err.substr(firstLineEnd), appendedLine(records));
        if (!whole && (records["pale.dat"] + records["jap.dat"] + records["us.dat"]) > 0) ++stoppedPartWay;
    }
    EXPECT_GT(stoppedPartWay, 0) << "no signal arrived while records were being written";
}

// Signal after signal from the first record on, until the program has
// ended: the first stops the run, the others come while it reports and
// while it exits. None may end it by the signal itself: the exit status is
// the interrupted run's and stderr tells what was appended.
TEST_F(InterruptedConversion, SignalAfterSignalEndsWithTheFirstOnesStatus) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TempDir out;
        const testing::StartedProcess child = testing::startProcess(kConvert, {"-q", "-o", out.str(), sourcePath()});
        waitForBytes(out.path(), 1, child.pid);
        while (stillRunning(child.pid)) {
            ::kill(child.pid, SIGINT);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const ProcessResult result = testing::waitForProcess(child);
        EXPECT_EQ(result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ(result.exitCode, 130) << result.err;
        EXPECT_NE(result.err.find("before the interrupt"), std::string::npos) << result.err;
    }
}

// What a child has written so far, to every file together.
std::uintmax_t writtenBy(pid_t child) {
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string key;
    std::uintmax_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

// Every name in folder, hidden ones too.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Under nohup SIGHUP arrives ignored: a closed terminal must not stop the
// run, while its handlers are set or after, and the run writes everything.
// (The first signal waits for the first byte: the shell has then set its
// trap and become quendra-convert.)
TEST_F(InterruptedConversion, AnIgnoredSighupStaysIgnored) {
    TempDir out;
    const std::string command = "trap '' HUP; exec '" + kConvert + "' -q -o '" + out.str() + "' '" + sourcePath() + "'";
    const testing::StartedProcess child = testing::startProcess("/bin/sh", {"-c", command});
    for (const std::uintmax_t written : {std::uintmax_t{1}, std::uintmax_t{1} << 20, std::uintmax_t{4} << 20}) {
        waitForBytes(out.path(), written, child.pid);
        ::kill(child.pid, SIGHUP);
    }
    const ProcessResult result = testing::waitForProcess(child);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(whole_->path()));
}

// --replace of a second source over the region files of the first, and the
// files it leaves when it runs to its end.
class InterruptedReplace : public InterruptedConversion {
protected:
    static void SetUpTestSuite() {
        InterruptedConversion::SetUpTestSuite();
        secondSource_ = new TempDir;
        testing::writeBytes(secondSource_->file("codelist.inf"), sourceWithLargeRecords("Cheet "));
        replacedWhole_ = new TempDir;
        copyOldFiles(*replacedWhole_);
        ASSERT_EQ(testing::runProcess(kConvert, replaceArgs(*replacedWhole_)).exitCode, 0);
        for (const std::string& name : kRegionFiles) oldBytes_ += fs::file_size(whole_->path() / name);
    }
    static void TearDownTestSuite() {
        delete secondSource_;
        delete replacedWhole_;
        InterruptedConversion::TearDownTestSuite();
    }
    static void copyOldFiles(const TempDir& out) {
        for (const std::string& name : kRegionFiles) fs::copy_file(whole_->path() / name, out.path() / name);
    }
    static std::vector<std::string> replaceArgs(const TempDir& out) {
        return {"-q", "--replace", "-o", out.str(), secondSource_->file("codelist.inf")};
    }
    // Starts the run over a copy of the old files and lets it write
    // `written` bytes (scratch files and new files together) first.
    static testing::StartedProcess startAndLetWrite(const TempDir& out, std::uintmax_t written) {
        copyOldFiles(out);
        const testing::StartedProcess child = testing::startProcess(kConvert, replaceArgs(out));
        while (written > 0 && writtenBy(child.pid) < written && stillRunning(child.pid)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return child;
    }
    // Which files are new; fails for a file that is neither old nor new.
    static std::vector<bool> newFiles(const TempDir& out) {
        std::vector<bool> isNew;
        for (const std::string& name : kRegionFiles) {
            const std::string now = testing::readBytes(out.path() / name);
            isNew.push_back(now == testing::readBytes(replacedWhole_->path() / name));
            EXPECT_TRUE(isNew.back() || now == testing::readBytes(whole_->path() / name))
                << name << " is a mix of " << now.size() << " bytes";
        }
        return isNew;
    }

    static TempDir* secondSource_;
    static TempDir* replacedWhole_;
    static std::uintmax_t oldBytes_;  // of the region files before the run; it writes about twice as much
};

TempDir* InterruptedReplace::secondSource_ = nullptr;
TempDir* InterruptedReplace::replacedWhole_ = nullptr;
std::uintmax_t InterruptedReplace::oldBytes_ = 0;

// --replace killed at any of 30 moments, by SIGKILL: every region file is
// whole, either as it was (the first source's records) or as it should be
// (the second source's in their place), never a mix, and the folder holds
// nothing else: no scratch file. The one thing a kill may leave is a new
// file under its hidden name ".jap.dat.<process>.<n>", in the moment
// between giving it that name and moving it over the old one (no call
// puts a nameless file over another at once); the next run removes it.
TEST_F(InterruptedReplace, KilledLeavesEachFileOldOrNewAndNothingElse) {
    const std::vector<std::string> regionFiles(std::begin(kRegionFiles), std::end(kRegionFiles));
    int old = 0, replaced = 0;
    for (int moment = 0; moment < 30; ++moment) {
        const std::uintmax_t written = oldBytes_ * 2 * static_cast<std::uintmax_t>(moment) / 30;
        SCOPED_TRACE("killed after " + std::to_string(written) + " bytes written");
        TempDir out;
        const testing::StartedProcess child = startAndLetWrite(out, written);
        ::kill(child.pid, SIGKILL);
        testing::waitForProcess(child);
        for (const bool isNew : newFiles(out)) (isNew ? replaced : old) += 1;
        std::vector<std::string> sorted = regionFiles;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> leftOver;
        for (const std::string& name : namesIn(out.path())) {
            if (!std::binary_search(sorted.begin(), sorted.end(), name)) leftOver.push_back(name);
        }
        for (const std::string& name : leftOver) {
            const bool hiddenNewFile = std::any_of(sorted.begin(), sorted.end(), [&](const std::string& region) {
                return name.starts_with("." + region + "." + std::to_string(child.pid) + ".");
            });
            EXPECT_TRUE(hiddenNewFile) << name << " is left in the folder";
        }
        if (!leftOver.empty()) {
            ASSERT_EQ(testing::runProcess(kConvert, replaceArgs(out)).exitCode, 0);
            EXPECT_EQ(namesIn(out.path()), sorted) << "the next run removes what the killed one left";
        }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(replaced, 0);
}

// SIGINT once the records are written, while the files are being put in
// place: the files replaced stay replaced, the rest stay as they were, and
// the run names those it replaced.
TEST_F(InterruptedReplace, ASignalBetweenFilesLeavesTheRestAndNamesTheReplaced) {
    int partWay = 0;
    for (int moment = 15; moment < 30; ++moment) {
        const std::uintmax_t written = oldBytes_ * 2 * static_cast<std::uintmax_t>(moment) / 30;
        SCOPED_TRACE("interrupted after " + std::to_string(written) + " bytes written");
        TempDir out;
        const testing::StartedProcess child = startAndLetWrite(out, written);
        ::kill(child.pid, SIGINT);
        const ProcessResult result = testing::waitForProcess(child);
        const std::vector<bool> isNew = newFiles(out);
        if (result.exitCode == 0) continue;  // done before the signal came
        EXPECT_EQ(result.exitCode, 130) << result.err;
        std::string replacedList, leftList;
        for (std::size_t i = 0; i < isNew.size(); ++i) {
            std::string& list = isNew[i] ? replacedList : leftList;
            list += (list.empty() ? "" : ", ") + kRegionFiles[i];
        }
        const std::string story = replacedList.empty() ? "no region file replaced: all left as they were"
                                  : leftList.empty()
                                      ? "every region file replaced"
                                      : replacedList + " replaced; " + leftList + " left as " +
                                            (leftList.find(',') == std::string::npos ? "it was" : "they were");
        EXPECT_TRUE(result.err.ends_with("quendra-convert: " + story + "\n")) << result.err;
        partWay += !replacedList.empty() && !leftList.empty();
    }
    EXPECT_GT(partWay, 0) << "no signal came between two files";
}

}  // namespace
}  // namespace quendra::cli
