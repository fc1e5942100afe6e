#include "texts/run_texts.h"
#include "ui/logic/window_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "conversion/progress_rate.h"
#include "platform/folder_lock.h"
#include "support/round_robin_source.h"
#include "ui/logic/browse_action.h"

namespace {

namespace fs = std::filesystem;
using quendra::conversion::RunOutcome;
using quendra::conversion::RunStatus;
using quendra::platform::FolderLock;
using quendra::testing::kRoundRobinFiles;
using quendra::testing::roundRobinRecords;
using quendra::ui::kDescription;
using quendra::ui::WindowLogic;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for anything the tests wait for; reached only when it never comes.
constexpr auto kGiveUp = std::chrono::seconds(60);

// The window's thread as the tests play it: the test's own thread, which
// runs the tasks that the run's thread hands over, in order, when the test
// lets it.
class WindowThread {
public:
    void post(std::function<void()> task) {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_one();
    }

    // Runs the tasks handed over until done() holds; false when none came
    // for a long time.
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_for(lock, kGiveUp, [this] { return !tasks_.empty(); })) return false;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

    // Forgets the tasks not run yet, as a window that goes drops them.
    void dropWaiting() {
        const std::lock_guard lock(mutex_);
        tasks_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// A window without a toolkit: it records what the logic does to it, and
// counts what reaches it from another thread than its own.
class FakeView : public quendra::ui::WindowView {
public:
    struct DialogCall {
        std::string Filter, Title, InitDir, DefaultFilename;
    };

    WindowThread thread;
    std::string description = kDescription;
    std::string descriptionToolTip;
    std::vector<std::string> shown;  // every text Label1 was given, in order
    std::map<std::int16_t, std::string> pathBoxes{{1, ""}};
    std::vector<DialogCall> dialogs;
    std::string dialogAnswer;  // what the "user" picks; empty is a cancel
    std::string directory;
    // The form's state, Label1's texts and the closing, in order.
    std::vector<std::string> happenings;
    mutable std::atomic<int> callsOffWindowThread{0};

    void setDescriptionText(const std::string& text) override {
        onWindowThread();
        description = text;
        shown.push_back(text);
        happenings.push_back("Label1: " + text);
    }
    void setDescriptionToolTip(const std::string& text) override {
        onWindowThread();
        descriptionToolTip = text;
    }
    void setFormBusy(bool busy) override {
        onWindowThread();
        happenings.push_back(busy ? "busy" : "ready");
    }
    void postToWindowThread(std::function<void()> task) override { thread.post(std::move(task)); }
    void closeWindow() override {
        onWindowThread();
        happenings.push_back("close");
    }
    bool hasPathBox(std::int16_t Index) const override {
        onWindowThread();
        return pathBoxes.contains(Index);
    }
    std::string pathBoxText(std::int16_t Index) const override {
        onWindowThread();
        return pathBoxes.at(Index);
    }
    void setPathBoxText(std::int16_t Index, const std::string& text) override {
        onWindowThread();
        pathBoxes.at(Index) = text;
    }
    std::string chooseSourceFile(const std::string& Filter, const std::string& Title, const std::string& InitDir,
                                 const std::string& DefaultFilename) override {
        onWindowThread();
        dialogs.push_back({Filter, Title, InitDir, DefaultFilename});
        return dialogAnswer;
    }
    std::string programDirectory() const override {
        onWindowThread();
        return directory;
    }

    std::vector<std::string> progressShown() const {
        std::vector<std::string> progress;
        for (const std::string& text : shown) {
            if (text.starts_with("Processing line ")) progress.push_back(text);
        }
        return progress;
    }

private:
    void onWindowThread() const {
        if (std::this_thread::get_id() != windowThread_) ++callsOffWindowThread;
    }
    // The thread that made the view, which plays the window's.
    std::thread::id windowThread_ = std::this_thread::get_id();
};

// A clock that moves on by a fixed step every time it is read. It can hold
// the run at one of its readings, between two title lines, until the test
// lets the run go on.
class SteppingClock {
public:
    explicit SteppingClock(milliseconds step) : step_(step) {}
    quendra::conversion::ProgressRate::Clock asClock() {
        return [this] {
            std::unique_lock lock(mutex_);
            if (++reads_ == holdAt_) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
            }
            now_ += step_;
            return now_;
        };
    }

    void holdAtRead(int read) {
        const std::lock_guard lock(mutex_);
        holdAt_ = read;
    }
    // False when the run did not come to the reading.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGiveUp, [this] { return held_; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        holdAt_ = 0;
        held_ = false;
        changed_.notify_all();
    }

private:
    milliseconds step_;
    Clock::time_point now_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;
    int holdAt_ = 0;
    bool held_ = false;
};

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("quendra-logic-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another Quendra run writing in folder: a run there waits until it is let go.
std::optional<FolderLock> holdFolder(const fs::path& folder) {
    auto taken = FolderLock::tryTake(folder.string(), FolderLock::Kind::Exclusive);
    if (!taken || !taken.value()) return std::nullopt;
    return std::move(*taken.value());
}

constexpr const char* kSampleSource = "#Sample Game#ABES-01234#\r\n\"Infinite Lives\r\n8001A2B4 0063\r\n.end\r\n";
constexpr const char* kSampleRecord =
    "[ABES_012.34]\r\nt=PAL\r\nn=Sample Game\r\nc=1\r\nd1=Infinite Lives\r\nc1=8001A2B4 0063\r\n\r\n";
constexpr const char* kThreeRegions =
    "#Sample Game#ABES-01234#\r\n\"Infinite Lives\r\n8001A2B4 0063\r\n"
    "#Other#SLPS-00001#\r\n\"A\r\n80000000 0001\r\n"
    "#Third#SLUS-00002#\r\n\"B\r\n80000000 0002\r\n.end\r\n";

class WindowLogicTest : public ::testing::Test {
protected:
    void SetUp() override { view.directory = programDir.path().string(); }
    void TearDown() override {
        EXPECT_EQ(view.callsOffWindowThread, 0) << "the run's thread reached the window itself";
        clock.release();  // a test that stopped early leaves no run held
    }

    std::string writeSource(const std::string& text) {
        const auto path = sourceDir.path() / "codelist.inf";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The window's thread until the run has ended (at once when none works).
    void runToEnd() {
        EXPECT_TRUE(view.thread.runUntil([this] { return !logic.running(); })) << "the run did not end";
    }
    const RunOutcome& convertToEnd() {
        logic.convert();
        runToEnd();
        return logic.lastOutcome();
    }

    ScratchDirectory programDir;
    ScratchDirectory sourceDir;
    FakeView view;
    SteppingClock clock{milliseconds(10)};
    WindowLogic logic{view, clock.asClock()};
};

// The run reads the window's clock every 256 title lines; ten milliseconds
// a read against the window's 33 make every fourth read show progress, and
// the last title line is always shown.
TEST_F(WindowLogicTest, ProgressIsShownAtALimitedRateAndTheLastCountIsAlwaysSeen) {
    constexpr int kCheats = 20480;
    std::string source = "#Many Cheats#SLUS-00003#\r\n";
    for (int i = 0; i < kCheats; ++i) {
        source += "\"Cheat\r\n80000000 0001\r\n";
    }
    source += ".end\r\n";
    view.pathBoxes[1] = writeSource(source);

    ASSERT_EQ(convertToEnd().status, RunStatus::Converted);

    const std::vector<std::string> progress = view.progressShown();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Processing line 2");
    EXPECT_EQ(progress.back(), "Processing line " + std::to_string(2 * kCheats));
    const std::size_t clockReads = kCheats / 256;
    EXPECT_EQ(progress.size(), (clockReads + 3) / 4 + 1);
    EXPECT_EQ(view.description, kDescription);
}

// The form is busy from before the first progress until the ending is
// shown, for a run that fails as for one that converts; a press that only
// browses starts no run and leaves the form alone.
TEST_F(WindowLogicTest, TheFormIsBusyFromTheRunsStartUntilItsEndingIsShown) {
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(convertToEnd().status, RunStatus::Converted);
    EXPECT_EQ(view.happenings, (std::vector<std::string>{"busy", "Label1: Processing line 2",
                                                         std::string("Label1: ") + kDescription, "ready"}));

    view.happenings.clear();
    fs::create_directory(programDir.path() / "us.dat");
    view.pathBoxes[1] = writeSource(kThreeRegions);
    ASSERT_EQ(convertToEnd().status, RunStatus::Failed);
    ASSERT_FALSE(view.happenings.empty());
    EXPECT_EQ(view.happenings.front(), "busy");
    EXPECT_EQ(view.happenings.back(), "ready");
    EXPECT_EQ(view.happenings[view.happenings.size() - 2], "Label1: Failed: cannot open us.dat");

    view.happenings.clear();
    view.pathBoxes[1].clear();
    ASSERT_EQ(convertToEnd().status, RunStatus::NoSource);
    EXPECT_EQ(view.happenings, std::vector<std::string>{std::string("Label1: ") + kDescription})
        << "only the failure text gives way";
    EXPECT_EQ(view.dialogs.size(), 1u);
}

// Convert returns while the run works (here it waits for another run's
// folder, for as long as the test holds it). Meanwhile Convert and browse
// do nothing: one run at a time, and the path stays as the run read it.
TEST_F(WindowLogicTest, ConvertReturnsWhileTheRunWorksAndPressesMeanwhileDoNothing) {
    std::optional<FolderLock> otherRun = holdFolder(programDir.path());
    ASSERT_TRUE(otherRun.has_value());
    const std::string source = writeSource(kSampleSource);
    view.pathBoxes[1] = source;
    view.dialogAnswer = "/picked/elsewhere.inf";

    logic.convert();
    EXPECT_TRUE(logic.running());
    ASSERT_TRUE(view.thread.runUntil([this] { return view.description == quendra::texts::waitingText(); }));
    for (int press = 0; press < 2; ++press) {
        logic.convert();
        logic.browse(1);
    }
    EXPECT_TRUE(view.dialogs.empty());
    EXPECT_EQ(view.pathBoxes[1], source);
    EXPECT_TRUE(logic.running());
    EXPECT_FALSE(fs::exists(programDir.path() / "pale.dat"));

    otherRun.reset();
    runToEnd();
    EXPECT_EQ(logic.lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(readFile(programDir.path() / "pale.dat"), kSampleRecord);
    EXPECT_EQ(std::count(view.happenings.begin(), view.happenings.end(), "busy"), 1);
    EXPECT_EQ(view.description, kDescription);
}

// Records in the region files of folder, counted by their ends.
int recordsIn(const fs::path& folder) {
    int records = 0;
    for (const char* file : kRoundRobinFiles) {
        const std::string bytes = readFile(folder / file);
        for (auto end = bytes.find("\r\n\r\n"); end != std::string::npos; end = bytes.find("\r\n\r\n", end + 4)) {
            ++records;
        }
    }
    return records;
}

// The close box during a run: the run is asked to stop and Label1 says so,
// but the window stays until the run has stopped between two records. The
// run is held at its second clock reading (title line 770), when 256 games
// are done; once some of their records are in the files, the close box is
// pressed (twice: the second press adds nothing). The progress handed over
// before the press does not cover the stopping text. The files then hold
// the run's first records, each whole, and none past the 256th.
TEST_F(WindowLogicTest, TheCloseBoxDuringARunStopsItBetweenRecordsAndClosesOnceItStopped) {
    EXPECT_TRUE(logic.mayClose()) << "no run works: the window closes at once";
    EXPECT_TRUE(view.happenings.empty());

    constexpr int kGames = 3000;
    constexpr int kDone = 256;
    view.pathBoxes[1] = writeSource(quendra::testing::roundRobinSource(kGames));
    clock.holdAtRead(2);
    logic.convert();
    ASSERT_TRUE(clock.waitUntilHeld());
    int seenBeforeClosing = 0;
    for (const auto giveUp = Clock::now() + kGiveUp; seenBeforeClosing == 0 && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(milliseconds(1));
        seenBeforeClosing = recordsIn(programDir.path());
    }
    ASSERT_GT(seenBeforeClosing, 0) << "no record of the games done was written";

    EXPECT_FALSE(logic.mayClose());
    EXPECT_FALSE(logic.mayClose());
    EXPECT_EQ(view.description, quendra::texts::stoppingText());
    const std::size_t shownBeforeStopping = view.shown.size();
    clock.release();
    runToEnd();

    EXPECT_EQ(std::count(view.happenings.begin(), view.happenings.end(), "close"), 1);
    EXPECT_EQ(view.happenings.back(), "close");
    for (std::size_t i = shownBeforeStopping; i < view.shown.size(); ++i) {
        EXPECT_FALSE(view.shown[i].starts_with("Processing line ")) << view.shown[i];
    }
    const RunOutcome& outcome = logic.lastOutcome();
    EXPECT_EQ(outcome.status, RunStatus::Interrupted);
    const auto written = static_cast<int>(outcome.counts.totalRecords());
    EXPECT_GE(written, seenBeforeClosing);
    EXPECT_LE(written, kDone);
    for (int region = 0; region < 3; ++region) {
        EXPECT_EQ(readFile(programDir.path() / kRoundRobinFiles[region]), roundRobinRecords(written, region))
            << kRoundRobinFiles[region];
    }
    EXPECT_TRUE(logic.mayClose()) << "the stopped run leaves the window free to close";
}

// A window that goes while its run works (the program ends) takes the
// run's thread with it: the run is stopped and waited for, not left running.
TEST_F(WindowLogicTest, ALogicThatGoesDuringARunStopsTheRunAndWaitsForIt) {
    std::optional<FolderLock> otherRun = holdFolder(programDir.path());
    ASSERT_TRUE(otherRun.has_value());
    view.pathBoxes[1] = writeSource(kSampleSource);
    {
        WindowLogic going(view);
        going.convert();
        ASSERT_TRUE(view.thread.runUntil([this] { return view.description == quendra::texts::waitingText(); }));
    }
    view.thread.dropWaiting();
    otherRun.reset();
    EXPECT_FALSE(fs::exists(programDir.path() / "pale.dat"));
}

TEST_F(WindowLogicTest, ASuccessTellsInTheToolTipWhereTheRecordsWent) {
    view.pathBoxes[1] = writeSource(kThreeRegions);
    ASSERT_EQ(convertToEnd().status, RunStatus::Converted);
    EXPECT_EQ(view.description, kDescription);
    EXPECT_EQ(view.descriptionToolTip, "3 records appended in " + view.directory + ": pale.dat 1, jap.dat 1, us.dat 1");
    EXPECT_NE(readFile(programDir.path() / "pale.dat").find("[ABES_012.34]\r\nt=PAL\r\n"), std::string::npos);
    EXPECT_TRUE(view.dialogs.empty());
}

// After the summary, the tool tip has a line per kind of finding, with its
// count and first line; the label keeps its caption and no dialog opens.
TEST_F(WindowLogicTest, TheToolTipNamesWhatTheRunLeftOut) {
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> lines;  // after the summary line
    } cases[] = {
        {"nothing left out", kThreeRegions, {}},
        {"dropped cheats",
         "#G#SLUS-00001#\r\n\"A\r\n1\r\n\"B?\r\n2\r\n\"C\r\n3 ?\r\n.end\r\n",
         {"2 cheats dropped (they hold \"?\"), the first at line 4"}},
        {"one dropped cheat, games not written, an unended last game",
         "#G#SLUS-00001#\r\n\"A\r\n1?\r\n\"B\r\n2\r\n#H##\r\n\"C\r\n3\r\n#I#SLUS-3#\r\n#J#SLUS-4#\r\n\"D\r\n4\r\n",
         {"1 cheat dropped (it holds \"?\"), at line 2", "1 game was not written: no serial, the first at line 6",
          "1 game was not written: no cheats, the first at line 9",
          "the last game (line 10) was not written: the source ends without .end"}},
        {"cheats without codes, a \"?\" title kept, lone LFs",
         "#G#SLUS-00001#\r\n\"Read me\r\n\"A\r\n1\r\n\"Only?\r\n; a\n; b\n.end\r\n#H#SLUS-2#\r\n\"Note\r\n"
         "\"B\r\n2\r\n.end\r\n",
         {"2 line feeds (LF) follow no carriage return (CR), so they stay inside the text of 1 line: lines end "
          "only at CR LF or CR; save the file with CR LF line ends",
          "2 cheats without codes leave an empty line inside their records, the first at line 2",
          "1 cheat was kept although its title holds \"?\" (no codes), at line 5"}},
    };
    for (const auto& c : cases) {
        view.pathBoxes[1] = writeSource(c.source);
        ASSERT_EQ(convertToEnd().status, RunStatus::Converted) << c.name;
        std::string expected = quendra::texts::describeSuccess(logic.lastOutcome());
        for (const auto& line : c.lines) expected += "\n" + line;
        EXPECT_EQ(view.descriptionToolTip, expected) << c.name;
        EXPECT_EQ(view.description, kDescription) << c.name;
        EXPECT_TRUE(view.dialogs.empty()) << c.name;
    }
}

TEST_F(WindowLogicTest, AFailureShowsAShortTextWithTheWholeStoryAsToolTip) {
    fs::create_directory(programDir.path() / "pale.dat");  // cannot be opened for appending
    view.pathBoxes[1] = writeSource(kSampleSource);

    const auto& outcome = convertToEnd();
    ASSERT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(view.description, "Failed: cannot open pale.dat");
    EXPECT_EQ(view.descriptionToolTip,
              quendra::texts::describeFailure(outcome) + "\nno record appended before the failure");
    EXPECT_NE(view.descriptionToolTip.find("pale.dat"), std::string::npos);
}

TEST_F(WindowLogicTest, TheRunAfterAFailureStartsFromTheCaptionAndEndsWithTheSuccessToolTip) {
    fs::create_directory(programDir.path() / "pale.dat");
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(convertToEnd().status, RunStatus::Failed);

    fs::remove(programDir.path() / "pale.dat");
    view.shown.clear();
    ASSERT_EQ(convertToEnd().status, RunStatus::Converted);
    EXPECT_EQ(view.shown, (std::vector<std::string>{kDescription, "Processing line 2", kDescription}));
    EXPECT_EQ(view.descriptionToolTip, "1 record appended in " + view.directory + ": pale.dat 1, jap.dat 0, us.dat 0");
}

TEST_F(WindowLogicTest, APressThatOnlyBrowsesClearsTheLastEnding) {
    fs::create_directory(programDir.path() / "pale.dat");
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(convertToEnd().status, RunStatus::Failed);

    view.pathBoxes[1].clear();
    view.dialogAnswer = "/picked/codelist.inf";
    ASSERT_EQ(convertToEnd().status, RunStatus::NoSource);
    EXPECT_EQ(view.description, kDescription);
    EXPECT_EQ(view.descriptionToolTip, "");
    EXPECT_EQ(view.pathBoxes[1], "/picked/codelist.inf");
    EXPECT_FALSE(fs::exists(programDir.path() / "us.dat"));
}

// Convert with a path that names no usable source opens the file dialog
// instead, and the pick is not converted until Convert is pressed again.
TEST_F(WindowLogicTest, AnUnusablePathBrowsesInsteadOfConverting) {
    const fs::path empty = sourceDir.path() / "empty.inf";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string picked = writeSource(kSampleSource);
    for (const std::string& path :
         {std::string(), (sourceDir.path() / "missing.inf").string(), empty.string(), sourceDir.path().string()}) {
        view.pathBoxes[1] = path;
        view.dialogs.clear();
        view.shown.clear();
        view.dialogAnswer = picked;
        logic.convert();
        EXPECT_FALSE(logic.running()) << path;
        ASSERT_EQ(logic.lastOutcome().status, RunStatus::NoSource) << path;
        EXPECT_EQ(view.dialogs.size(), 1u) << path;
        EXPECT_EQ(view.pathBoxes[1], picked) << path;
        EXPECT_TRUE(view.progressShown().empty()) << path;
        EXPECT_EQ(view.description, kDescription) << path;
        EXPECT_FALSE(fs::exists(programDir.path() / "pale.dat")) << path;
    }
    ASSERT_EQ(convertToEnd().status, RunStatus::Converted);
    EXPECT_TRUE(fs::exists(programDir.path() / "pale.dat"));
}

TEST_F(WindowLogicTest, BrowseAsksForAVellDatabaseAndPutsTheAnswerIntoThePathBox) {
    struct Case {
        const char* name;
        std::string before;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"a chosen file", "", "C:\\games\\codelist.inf"},
        {"a cancel empties a filled box", "C:\\old\\codelist.inf", ""},
        {"a shorter answer leaves no trace", "C:\\a\\much\\longer\\path\\codelist.inf", "C:\\x.inf"},
    };
    for (const auto& c : cases) {
        view.dialogs.clear();
        view.pathBoxes[1] = c.before;
        view.dialogAnswer = c.answer;
        logic.browse(1);
        ASSERT_EQ(view.dialogs.size(), 1u) << c.name;
        EXPECT_EQ(view.dialogs[0].Filter, "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*") << c.name;
        EXPECT_EQ(view.dialogs[0].Title, "Select the [vell] Database") << c.name;
        EXPECT_EQ(view.dialogs[0].InitDir, "c:\\") << c.name;
        EXPECT_EQ(view.dialogs[0].DefaultFilename, "codelist.inf") << c.name;
        EXPECT_EQ(view.pathBoxes[1], c.answer) << c.name;
    }
}

TEST_F(WindowLogicTest, BrowseForAMemberThatDoesNotExistOpensNoDialog) {
    view.pathBoxes[1] = "kept";
    for (const std::int16_t Index : {std::int16_t{0}, std::int16_t{2}, std::int16_t{-1}}) {
        logic.browse(Index);
    }
    EXPECT_TRUE(view.dialogs.empty());
    EXPECT_EQ(view.pathBoxes[1], "kept");
}

}  // namespace
