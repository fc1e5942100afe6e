#include "texts/run_texts.h"
#include "ui/logic/window_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ui/logic/browse_action.h"
#include "conversion/progress_rate.h"

namespace {

namespace fs = std::filesystem;
using quendra::conversion::RunStatus;
using quendra::ui::kDescription;
using quendra::ui::WindowLogic;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A window without a toolkit: it records what the logic does to it.
class FakeView : public quendra::ui::WindowView {
public:
    struct DialogCall {
        std::string Filter, Title, InitDir, DefaultFilename;
    };

    std::string description = kDescription;
    std::string descriptionToolTip;
    std::vector<std::string> painted;  // Label1's text at every paint
    std::map<std::int16_t, std::string> pathBoxes{{1, ""}};
    std::vector<DialogCall> dialogs;
    std::string dialogAnswer;  // what the "user" picks; empty is a cancel
    std::string directory;
    // The button's state, the dropping of input and the paints, in order.
    std::vector<std::string> happenings;

    void setDescriptionText(const std::string& text) override { description = text; }
    void setDescriptionToolTip(const std::string& text) override { descriptionToolTip = text; }
    void paintDescriptionNow() override {
        painted.push_back(description);
        happenings.push_back("paint");
    }
    void setConvertBusy(bool busy) override { happenings.push_back(busy ? "busy" : "ready"); }
    void dropQueuedInput() override { happenings.push_back("drop input"); }
    bool hasPathBox(std::int16_t Index) const override { return pathBoxes.contains(Index); }
    std::string pathBoxText(std::int16_t Index) const override { return pathBoxes.at(Index); }
    void setPathBoxText(std::int16_t Index, const std::string& text) override { pathBoxes.at(Index) = text; }
    std::string chooseSourceFile(const std::string& Filter, const std::string& Title, const std::string& InitDir,
                                 const std::string& DefaultFilename) override {
        dialogs.push_back({Filter, Title, InitDir, DefaultFilename});
        return dialogAnswer;
    }
    std::string programDirectory() const override { return directory; }
};

// A clock that moves on by a fixed step every time it is read.
class SteppingClock {
public:
    explicit SteppingClock(milliseconds step) : step_(step) {}
    quendra::conversion::ProgressRate::Clock asClock() {
        return [this] {
            now_ += step_;
            return now_;
        };
    }

private:
    milliseconds step_;
    Clock::time_point now_{};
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

constexpr const char* kSampleSource = "#Sample Game#ABES-01234#\r\n\"Infinite Lives\r\n8001A2B4 0063\r\n.end\r\n";
constexpr const char* kThreeRegions =
    "#Sample Game#ABES-01234#\r\n\"Infinite Lives\r\n8001A2B4 0063\r\n"
    "#Other#SLPS-00001#\r\n\"A\r\n80000000 0001\r\n"
    "#Third#SLUS-00002#\r\n\"B\r\n80000000 0002\r\n.end\r\n";

class WindowLogicTest : public ::testing::Test {
protected:
    void SetUp() override { view.directory = programDir.path().string(); }

    std::string writeSource(const std::string& text) {
        const auto path = sourceDir.path() / "codelist.inf";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    ScratchDirectory programDir;
    ScratchDirectory sourceDir;
    FakeView view;
    SteppingClock clock{milliseconds(10)};
    WindowLogic logic{view, clock.asClock()};
};

// The run reads the window's clock every 256 title lines; ten milliseconds
// a read against the window's 33 make every fourth read paint, and the
// last title line is always painted.
TEST_F(WindowLogicTest, ProgressIsPaintedAtALimitedRateAndTheLastCountIsAlwaysSeen) {
    constexpr int kCheats = 20480;
    std::string source = "#Many Cheats#SLUS-00003#\r\n";
    for (int i = 0; i < kCheats; ++i) {
        source += "\"Cheat\r\n80000000 0001\r\n";
    }
    source += ".end\r\n";
    view.pathBoxes[1] = writeSource(source);

    ASSERT_EQ(logic.convert().status, RunStatus::Converted);

    ASSERT_FALSE(view.painted.empty());
    EXPECT_EQ(view.painted.front(), "Processing line 2");
    EXPECT_EQ(view.painted.back(), "Processing line " + std::to_string(2 * kCheats));
    const std::size_t clockReads = kCheats / 256;
    EXPECT_EQ(view.painted.size(), (clockReads + 3) / 4 + 1);
    EXPECT_EQ(view.description, kDescription);
}

// Convert is busy from before the first paint until the input given during
// the run has been dropped; a run that ends in a failure ends the same way.
// A press that only browses converts nothing and leaves the button alone.
TEST_F(WindowLogicTest, ConvertIsBusyWhileTheRunWorksAndInputGivenMeanwhileIsDropped) {
    const std::vector<std::string> run = {"busy", "paint", "drop input", "ready"};
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(logic.convert().status, RunStatus::Converted);
    EXPECT_EQ(view.happenings, run);

    view.happenings.clear();
    fs::create_directory(programDir.path() / "us.dat");
    view.pathBoxes[1] = writeSource(kThreeRegions);
    ASSERT_EQ(logic.convert().status, RunStatus::Failed);
    EXPECT_EQ(view.happenings, (std::vector<std::string>{"busy", "drop input", "ready"}));

    view.happenings.clear();
    view.pathBoxes[1].clear();
    ASSERT_EQ(logic.convert().status, RunStatus::NoSource);
    EXPECT_TRUE(view.happenings.empty());
    EXPECT_EQ(view.dialogs.size(), 1u);
}

TEST_F(WindowLogicTest, ASuccessTellsInTheToolTipWhereTheRecordsWent) {
    view.pathBoxes[1] = writeSource(kThreeRegions);
    ASSERT_EQ(logic.convert().status, RunStatus::Converted);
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
        ASSERT_EQ(logic.convert().status, RunStatus::Converted) << c.name;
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

    const auto& outcome = logic.convert();
    ASSERT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(view.description, "Failed: cannot open pale.dat");
    EXPECT_EQ(view.descriptionToolTip,
              quendra::texts::describeFailure(outcome) + "\nno record appended before the failure");
    EXPECT_NE(view.descriptionToolTip.find("pale.dat"), std::string::npos);
}

TEST_F(WindowLogicTest, TheRunAfterAFailureStartsFromTheCaptionAndEndsWithTheSuccessToolTip) {
    fs::create_directory(programDir.path() / "pale.dat");
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(logic.convert().status, RunStatus::Failed);

    fs::remove(programDir.path() / "pale.dat");
    view.painted.clear();
    ASSERT_EQ(logic.convert().status, RunStatus::Converted);
    EXPECT_EQ(view.painted, std::vector<std::string>{"Processing line 2"});
    EXPECT_EQ(view.description, kDescription);
    EXPECT_EQ(view.descriptionToolTip, "1 record appended in " + view.directory + ": pale.dat 1, jap.dat 0, us.dat 0");
}

TEST_F(WindowLogicTest, APressThatOnlyBrowsesClearsTheLastEnding) {
    fs::create_directory(programDir.path() / "pale.dat");
    view.pathBoxes[1] = writeSource(kSampleSource);
    ASSERT_EQ(logic.convert().status, RunStatus::Failed);

    view.pathBoxes[1].clear();
    view.dialogAnswer = "/picked/codelist.inf";
    ASSERT_EQ(logic.convert().status, RunStatus::NoSource);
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
        view.painted.clear();
        view.dialogAnswer = picked;
        ASSERT_EQ(logic.convert().status, RunStatus::NoSource) << path;
        EXPECT_EQ(view.dialogs.size(), 1u) << path;
        EXPECT_EQ(view.pathBoxes[1], picked) << path;
        EXPECT_TRUE(view.painted.empty()) << path;
        EXPECT_EQ(view.description, kDescription) << path;
        EXPECT_FALSE(fs::exists(programDir.path() / "pale.dat")) << path;
    }
    ASSERT_EQ(logic.convert().status, RunStatus::Converted);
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
