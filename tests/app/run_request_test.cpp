/*
 * Runs whole requests through runRequest and inspects the ConversionReport it returns: its refused
 * part for sources and folders that are turned away, its run part for conversions, and its check
 * part for checkOnly requests. Each refusal case is tried for every pairing of checkOnly and
 * Append or Replace, and the output folder must stay empty each time. Conversions are compared
 * byte for byte against kRecord, the one record that kGame yields. Checks must count records per
 * region file while writing nothing.
 */
#include "app/run_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/source_rule.h"
#include "support/temp_dir.h"
#include "texts/check_texts.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quendra::app {
namespace {

using quendra::testing::TempDir;
namespace fs = std::filesystem;

// One game with one cheat, closed by ".end" and written with CR LF line ends. Converting it puts
// exactly kRecord into us.dat and nothing into any other region file.
const std::string kGame = "#Crystal Caverns#SLUS-00123#\r\n\"Infinite Lives\r\n8009C4A2 0063\r\n.end\r\n";
// us.dat as one append of kGame leaves it. CountsPerRegionFile seeds us.dat with it so that the
// section is already there.
const std::string kRecord =
    "[SLUS_001.23]\r\nt=US\r\nn=Crystal Caverns\r\nc=1\r\nd1=Infinite Lives\r\nc1=8009C4A2 0063\r\n\r\n";

// Only source and folder are set, so action and checkOnly keep their defaults. AppendsAndReplaces
// shows that the default action does not replace.
ConversionRequest requestFor(const std::string& source, const std::string& folder) {
    ConversionRequest request;
    request.source = source;
    request.folder = folder;
    return request;
}

// Each refused request gets a fresh TempDir. An empty folder therefore shows that the run created
// nothing, not even an empty region file.
bool folderIsEmpty(const TempDir& dir) {
    return fs::is_empty(dir.path());
}

// Every front end asks the same rule, and a refused source gets the same
// answer whether the request converts, replaces or checks.
TEST(SourceRule, OneAnswerForEveryKindOfRequest) {
    TempDir dir;
    testing::writeBytes(dir.file("empty.inf"), "");
    testing::writeBytes(dir.file("codelist.inf"), kGame);
    fs::create_directory(dir.path() / "folder.inf");
#ifndef _WIN32
    // FIFOs exist only on POSIX systems. The FIFO row in the table below sits under the same
    // guard, so Windows runs one case fewer.
    ASSERT_EQ(::mkfifo(dir.file("fifo.inf").c_str(), 0600), 0);
#endif
    struct Case {
        const char* name;
        std::string path;
        // The text that follows "source <path>: " in the refusal line. nullopt means sourceProblem
        // accepts the path.
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"a usable source", dir.file("codelist.inf"), std::nullopt},
        {"no path at all", "", "no file named"},
        {"a missing file", dir.file("missing.inf"), "No such file or directory"},
        {"an empty file", dir.file("empty.inf"), "is empty"},
        {"a folder", dir.file("folder.inf"), "is a directory"},
#ifndef _WIN32
        {"a FIFO, which would block the run", dir.file("fifo.inf"), "is not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourceProblem(c.path), c.problem);
        // FileExists must agree with sourceProblem. An empty file or a folder at the path counts
        // as not existing.
        EXPECT_EQ(FileExists(c.path), !c.problem);
        // The usable source is not run here. Only refusals are compared across request kinds.
        if (!c.problem) continue;
        // Two checkOnly values times two actions gives four requests per refused source, and all
        // four must refuse in the same words.
        for (const bool checkOnly : {false, true}) {
            for (const Action action : {Action::Append, Action::Replace}) {
                TempDir out;
                ConversionRequest request = requestFor(c.path, out.str());
                request.checkOnly = checkOnly;
                request.action = action;
                const ConversionReport report = runRequest(request);
                ASSERT_TRUE(report.refused);
                // With no path, the refusal names the source bare, giving "source: no file named".
                const std::string named = c.path.empty() ? "source" : "source " + c.path;
                EXPECT_EQ(texts::refusalLine(*report.refused), named + ": " + *c.problem);
                // A checkOnly request reports NoSource in its run part as well.
                EXPECT_EQ(report.run.status, conversion::RunStatus::NoSource);
                EXPECT_FALSE(report.succeeded());
                EXPECT_TRUE(folderIsEmpty(out));
            }
        }
    }
}

// A folder that cannot take the records refuses the request before the
// source is read; the run's outcome fails with it, so that a window that
// shows outcomes only shows it as a failure.
TEST(RunRequest, AFolderThatCannotTakeFilesIsRefusedBeforeReading) {
    TempDir dir;
    testing::writeBytes(dir.file("codelist.inf"), kGame);
    // A plain file given as the output folder, so the folder check answers "is not a directory".
    testing::writeBytes(dir.file("not-a-folder"), "x");
    for (const bool checkOnly : {false, true}) {
        SCOPED_TRACE(checkOnly ? "check" : "conversion");
        ConversionRequest request = requestFor(dir.file("codelist.inf"), dir.file("not-a-folder"));
        request.checkOnly = checkOnly;
        const ConversionReport report = runRequest(request);
        ASSERT_TRUE(report.refused);
        EXPECT_EQ(report.refused->what, Refusal::What::Folder);
        EXPECT_EQ(texts::refusalLine(*report.refused),
                  "output directory " + dir.file("not-a-folder") + ": is not a directory");
        // No line read shows that the folder was refused before the source was opened.
        EXPECT_EQ(report.run.counts.linesRead, 0);
        // Only a conversion is expected to carry a Failed status and a reason. Nothing is asserted
        // about them for a check.
        if (!checkOnly) {
            EXPECT_EQ(report.run.status, conversion::RunStatus::Failed);
            EXPECT_EQ(report.run.reason, "cannot append in");
        }
    }
}

TEST(RunRequest, AppendsAndReplacesInTheFolderNamed) {
    TempDir src, out;
    testing::writeBytes(src.file("codelist.inf"), kGame);
    ConversionRequest request = requestFor(src.file("codelist.inf"), out.str());
    const ConversionReport appended = runRequest(request);
    // value_or(Refusal{}) gives the failure message something to print when no refusal exists.
    ASSERT_TRUE(appended.succeeded()) << texts::refusalLine(appended.refused.value_or(Refusal{}));
    EXPECT_EQ(appended.folder, out.str());
    EXPECT_FALSE(appended.run.replacing());
    EXPECT_EQ(testing::readBytes(out.file("us.dat")), kRecord);

    request.action = Action::Replace;
    const ConversionReport replaced = runRequest(request);
    ASSERT_TRUE(replaced.succeeded());
    ASSERT_TRUE(replaced.run.replace);
    // Index 2 is us.dat, where kGame's record goes. Index 0, pale.dat, gets no record and stays
    // untouched.
    EXPECT_EQ(replaced.run.replace->fate[2], conversion::RegionFate::Replaced);
    EXPECT_EQ(replaced.run.replace->fate[0], conversion::RegionFate::Untouched);
    EXPECT_EQ(replaced.run.replace->sectionsReplaced[2], 1);
    // Replacing the one section with the same record leaves a single copy of kRecord, not two.
    EXPECT_EQ(testing::readBytes(out.file("us.dat")), kRecord);
}

// The check counts what a run would write and what each region file holds
// already, and names a file a run would fail on; it writes nothing.
TEST(CheckRequest, CountsPerRegionFileAndNamesWhatARunWouldRefuse) {
    TempDir src, out;
    // Two copies of the same game make two records under one section name in us.dat.
    testing::writeBytes(src.file("codelist.inf"), kGame + kGame);
    testing::writeBytes(out.file("us.dat"), kRecord);
    // No record goes to jap.dat, yet a folder at that name is still reported as Refused and makes
    // runWouldFail true.
    fs::create_directory(out.path() / "jap.dat");
    ConversionRequest request = requestFor(src.file("codelist.inf"), out.str());
    request.checkOnly = true;
    for (const Action action : {Action::Append, Action::Replace}) {
        request.action = action;
        const ConversionReport report = runRequest(request);
        ASSERT_FALSE(report.refused);
        ASSERT_TRUE(report.check);
        EXPECT_EQ(report.check->replacing, action == Action::Replace);
        const RegionCheck& us = report.check->regions[2];
        EXPECT_EQ(us.finding, RegionCheck::Finding::Counted);
        EXPECT_EQ(us.records, 2);
        // Both records have the one section the file holds.
        EXPECT_EQ(action == Action::Replace ? us.sectionsReplaced : us.alreadyThere, action == Action::Replace ? 1 : 2);
        EXPECT_EQ(report.check->regions[1].finding, RegionCheck::Finding::Refused);
        EXPECT_TRUE(report.check->runWouldFail());
        EXPECT_FALSE(report.succeeded());
        EXPECT_EQ(testing::readBytes(out.file("us.dat")), kRecord);
        // The check does not create region files that are missing: pale.dat stays absent.
        EXPECT_FALSE(fs::exists(out.path() / "pale.dat"));
    }
}

}  // namespace
}  // namespace quendra::app
