/*
 * Checks the texts a user reads about a conversion: the run lines of the command line and window,
 * the dry-run check lines, the JSON the page reads, and the page's own lines. Most tests build a
 * RunOutcome or ConversionReport by hand and compare whole strings, so any change of wording must
 * be made here too. One test instead writes a source into a temporary folder and runs a check-only
 * request through app::runRequest, so its lines also depend on the converter's warnings.
 * replacingOutcome is the shared helper that makes an outcome into a replacing run.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/run_request.h"
#include "support/temp_dir.h"
#include "texts/check_texts.h"
#include "texts/outcome_json.h"
#include "texts/page_texts.h"
#include "texts/run_texts.h"

namespace quendra::texts {
namespace {

using conversion::RegionFate;
using conversion::RunOutcome;
using conversion::RunStatus;

// Emplacing replace is what marks the outcome as a replacing run. The fates go in the order pal,
// jap, us, which the expected texts read as pale.dat, jap.dat and us.dat. Status and counts keep
// their defaults.
RunOutcome replacingOutcome(RegionFate pal, RegionFate jap, RegionFate us) {
    RunOutcome outcome;
    outcome.replace.emplace();
    outcome.replace->fate = {pal, jap, us};
    return outcome;
}

// What a replacing run that stopped did to each file decides what a user
// may run again: a file another program changed counts as left alone.
TEST(RunTexts, AStoppedReplaceNamesTheFilesItReplaced) {
    // In the third case, ChangedMeanwhile is grouped with Untouched as left as they were. The last
    // case shows the singular "it was" when only one file is left.
    const struct {
        RunOutcome outcome;
        const char* text;
    } cases[] = {
        {replacingOutcome(RegionFate::Untouched, RegionFate::Untouched, RegionFate::Untouched),
         "no region file replaced: all left as they were"},
        {replacingOutcome(RegionFate::Replaced, RegionFate::Replaced, RegionFate::Replaced),
         "every region file replaced"},
        {replacingOutcome(RegionFate::Replaced, RegionFate::Untouched, RegionFate::ChangedMeanwhile),
         "pale.dat replaced; jap.dat, us.dat left as they were"},
        {replacingOutcome(RegionFate::Replaced, RegionFate::Replaced, RegionFate::Untouched),
         "pale.dat, jap.dat replaced; us.dat left as it was"},
    };
    // The sentence comes from the fates alone; no folder is read.
    for (const auto& c : cases) EXPECT_EQ(describeAppendedBeforeFailure(c.outcome), c.text);
}

TEST(RunTexts, TheSummarySaysAppendedOrReplaced) {
    // With no replace part the run reads as appended. The total 3 is 1 + 0 + 2. The singular
    // "cheat" and "line" are used for counts of 1, while "dropped" at 0 needs no noun of its own.
    RunOutcome appended;
    appended.regionFolder = "out";
    appended.counts.recordsWritten = {1, 0, 2};
    appended.counts.cheatsKept = 1;
    appended.counts.linesRead = 1;
    EXPECT_EQ(summaryLine(appended),
              "3 records appended in out: pale.dat 1, jap.dat 0, us.dat 2; 1 cheat kept, 0 dropped; 1 line read");
    // In the replacing sentence, "3 records written" is again the sum of recordsWritten, and "4
    // replaced" is the sum of sectionsReplaced, 1 + 0 + 3. This line comes from describeSuccess,
    // not from summaryLine.
    RunOutcome replaced = replacingOutcome(RegionFate::Replaced, RegionFate::Untouched, RegionFate::Replaced);
    replaced.regionFolder = "out";
    replaced.counts.recordsWritten = {1, 0, 2};
    replaced.replace->sectionsReplaced = {1, 0, 3};
    EXPECT_EQ(describeSuccess(replaced), "3 records written, 4 replaced in out: pale.dat 1, jap.dat 0, us.dat 2");
}

TEST(RunTexts, TheCaptionNamesTheFileWithoutItsFolder) {
    // The caption keeps only the last part of the path and leaves out the system's detail. The
    // tool tip gives the full path and the detail, then says nothing was appended, since every
    // count is still zero.
    RunOutcome failed;
    failed.status = RunStatus::Failed;
    failed.reason = "cannot write";
    failed.file = "/home/ann/quendra/us.dat";
    failed.detail = "No space left on device";
    failed.line = 12;
    EXPECT_EQ(failureCaption(failed), "Failed at line 12: cannot write us.dat");
    EXPECT_EQ(failureToolTip(failed),
              "line 12: cannot write /home/ann/quendra/us.dat: No space left on device\n"
              "no record appended before the failure");
}

// The window's tool tip names the warnings a run gave, by kind, as the
// command line and the page do.
TEST(RunTexts, TheToolTipNamesAUtf16SourceAndASectionWrittenTwice) {
    testing::TempDir dir;
    // A UTF-16 little-endian source: the byte order mark, then each character of the text followed
    // by a zero byte.
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("#G#SLUS-1#\r\n\"T\r\n1\r\n.end\r\n")) utf16 += std::string{c, '\0'};
    const struct {
        std::string source;
        std::string line;
    } cases[] = {
        {utf16,
         "the source is UTF-16 text (it starts with a UTF-16 byte order mark), which the converter cannot read: save "
         "it as UTF-8 or ANSI (Windows-1252), then convert it again"},
        {"#A#SLUS-200000#\r\n\"K\r\n1\r\n#B#SLUS-200001#\r\n\"K\r\n2\r\n.end\r\n",
         "1 record was written under a section name an earlier record has (readers find only the first), at line 4"},
    };
    // Each request is check-only, and the same codelist.inf is overwritten for each case. Only
    // what follows the tool tip's first newline, the warning line, is compared.
    for (const auto& c : cases) {
        testing::writeBytes(dir.file("codelist.inf"), c.source);
        app::ConversionRequest request;
        request.source = dir.file("codelist.inf");
        request.checkOnly = true;
        request.folder = dir.str();
        const app::ConversionReport report = app::runRequest(request);
        const std::string toolTip = successToolTip(report.run);
        EXPECT_EQ(toolTip.substr(toolTip.find('\n') + 1), c.line);
    }
}

TEST(CheckTexts, ARefusalNamesWhatWasRefusedAndWhy) {
    // The parts of a refusal are joined with colons: its kind, the path when there is one, the
    // action when there is one, then the cause. An empty path or action drops its part and its
    // separator, as in the first and third cases.
    EXPECT_EQ(refusalLine({app::Refusal::What::Source, "codelist.inf", {}, "is empty"}),
              "source codelist.inf: is empty");
    EXPECT_EQ(refusalLine({app::Refusal::What::Folder, "/x/quendra", "cannot create", "Not a directory"}),
              "output directory /x/quendra: cannot create: Not a directory");
    EXPECT_EQ(refusalLine({app::Refusal::What::Folder, {}, "no data folder for the user", "HOME is not set"}),
              "output directory: no data folder for the user: HOME is not set");
}

TEST(CheckTexts, OneLinePerRegionFileAsTheCheckFoundIt) {
    // The braced fields of each region read finding, records, records already there, sections to
    // replace, detail, as the expected lines bear out. Counted with all 2 already there warns of a
    // double store. Refused and Uncounted each append the system's detail to their own phrase.
    app::ConversionReport report;
    app::CheckReport& check = report.check.emplace();
    check.regions[0] = {app::RegionCheck::Finding::Counted, 2, 2, 0, {}};
    check.regions[1] = {app::RegionCheck::Finding::Refused, 1, 0, 0, "Is a directory"};
    check.regions[2] = {app::RegionCheck::Finding::Uncounted, 3, 0, 0, "Permission denied"};
    EXPECT_EQ(checkRegionLines(report),
              "pale.dat: 2 records, all already there: converting again stores them twice\n"
              "jap.dat: 1 record; cannot be appended to: Is a directory\n"
              "us.dat: 3 records; cannot read it to count those already there: Permission denied\n");
    // Once replacing is set, records already there are no longer mentioned. A file with no records
    // is left as it is, and the sections count gives "would replace 3 sections". With 0 sections
    // the line reads "nothing to replace".
    check.replacing = true;
    check.regions[1] = {app::RegionCheck::Finding::Counted, 0, 0, 0, {}};
    check.regions[2] = {app::RegionCheck::Finding::Counted, 4, 0, 3, {}};
    EXPECT_EQ(checkRegionLines(report),
              "pale.dat: 2 records, nothing to replace\n"
              "jap.dat: no records, left as it is\n"
              "us.dat: 4 records, would replace 3 sections\n");
}

// The page reads the report as JSON built here, once: the fates of a
// replacing run, and the one text for a source that cannot be used.
TEST(OutcomeJson, CarriesTheFatesAndTheRefusalText) {
    // The search matches the literal JSON, so reordering the keys or adding spaces breaks it.
    // records is 0 because no counts were set. ChangedMeanwhile shows as replaced false with
    // changedMeanwhile true.
    app::ConversionReport replaced;
    replaced.run = replacingOutcome(RegionFate::Replaced, RegionFate::Untouched, RegionFate::ChangedMeanwhile);
    replaced.run.replace->sectionsReplaced = {2, 0, 0};
    const std::string json = outcomeJson(replaced);
    EXPECT_NE(
        json.find(R"({"file":"pale.dat","records":0,"replaced":true,"sectionsReplaced":2,"changedMeanwhile":false,)"),
        std::string::npos)
        << json;
    EXPECT_NE(
        json.find(R"({"file":"us.dat","records":0,"replaced":false,"sectionsReplaced":0,"changedMeanwhile":true,)"),
        std::string::npos)
        << json;

    app::ConversionReport refused;
    refused.refused = app::Refusal{app::Refusal::What::Source, "code\x1b.inf", {}, "is empty"};
    refused.run.status = RunStatus::NoSource;
    const std::string refusedJson = outcomeJson(refused);
    EXPECT_NE(refusedJson.find(R"("status":"browsed")"), std::string::npos) << refusedJson;
    EXPECT_EQ(refusedJson.find(R"("story")"), std::string::npos) << "nothing was read or written: " << refusedJson;
    EXPECT_NE(refusedJson.find(R"("headline":"source code\u001b.inf: is empty: pick a [vell] database.")"),
              std::string::npos)
        << refusedJson;
}

// The page lists what became of each region file; in a folder it adds the
// file's size there, and a replacing run's file that another program
// changed before the commit reads as not replaced.
TEST(PageTexts, RegionLinesAndTheFolderNotes) {
    // Both outcomes write the same counts, so their lines differ only by the kind of run.
    RunOutcome appended;
    appended.counts.recordsWritten = {1, 0, 2};
    RunOutcome replaced = replacingOutcome(RegionFate::Replaced, RegionFate::Untouched, RegionFate::ChangedMeanwhile);
    replaced.counts.recordsWritten = {1, 0, 2};
    replaced.replace->sectionsReplaced = {1, 0, 0};
    // Each file entry gives its name, its size after the run if known, why it was not written, and
    // a flag set only on us.dat, the file named as not written. jap.dat has no size, so its line
    // gets no size.
    FolderResults folder{"Tisko",
                         {{"pale.dat", 58, {}, false},
                          {"jap.dat", {}, {}, false},
                          {"us.dat", 1024, "another program changed it while the run worked", true}}};
    const struct {
        // The cases hold references, which stays valid because both outcomes outlive the array.
        // Without a folder no size is added. us.dat reads as not replaced because its fate is
        // ChangedMeanwhile.
        const RunOutcome& outcome;
        conversion::Region region;
        const FolderResults* folder;
        const char* line;
    } cases[] = {
        {appended, conversion::Region::Pal, nullptr, "pale.dat: 1 record appended"},
        {appended, conversion::Region::Jap, nullptr, "jap.dat: 0 records appended"},
        {appended, conversion::Region::Pal, &folder, "pale.dat: 1 record appended, now 58 bytes"},
        {appended, conversion::Region::Jap, &folder, "jap.dat: 0 records appended"},
        {replaced, conversion::Region::Pal, nullptr, "pale.dat: 1 record written, 1 section replaced"},
        {replaced, conversion::Region::Jap, nullptr, "jap.dat: 0 records written, left as it was"},
        {replaced, conversion::Region::Us, &folder,
         "us.dat: not replaced, another program changed it meanwhile, now 1024 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(regionResultLine(c.outcome, c.region, c.folder), c.line);

    // The headline changes once any file in the folder is flagged. notWrittenLines gives a line
    // for each flagged file, with its reason.
    EXPECT_EQ(convertedHeadline(nullptr), "Converted.");
    EXPECT_EQ(convertedHeadline(&folder), "Converted, but not all written.");
    EXPECT_EQ(folderNote(folder), "Appended in the folder \"Tisko\".");
    EXPECT_EQ(notWrittenLines(folder),
              std::vector<std::string>{"Not written: us.dat (another program changed it while the run worked); it "
                                       "keeps what that program left in it."});
    EXPECT_EQ(recordsAddedText(appended, conversion::Region::Pal), "1 record added");
}

TEST(PageTexts, TheGivenFilesLeftOutAreNamed) {
    // With nothing left out there are no lines. Otherwise the first list gives names that are not
    // region files. Each pair gives a file left out, then the file used in its place, and each
    // kind gets its own line.
    EXPECT_EQ(leftOutLines({}, {}), std::vector<std::string>{});
    EXPECT_EQ(leftOutLines({"notes.txt", "a.txt"}, {{"pale.dat", "PALE.DAT"}}),
              (std::vector<std::string>{"Left out (not pale.dat, jap.dat or us.dat): notes.txt, a.txt",
                                        "Left out (PALE.DAT used as pale.dat): pale.dat"}));
}

TEST(PageTexts, FindingLinesNameTheLineAndTheRest) {
    EXPECT_EQ(findingLine({conversion::FindingKind::CheatDropped, 12, "a cheat"}), "Line 12: a cheat");
    EXPECT_EQ(findingLine({conversion::FindingKind::NoGameHeader, 0, "no game"}), "no game");
    EXPECT_EQ(moreFindingsLine(1), "and 1 more (all of them in the list to download)");
    EXPECT_EQ(wholeListText(1), "all 1 finding, a line each");
    EXPECT_EQ(countLines({}), (std::vector<std::string>{"Cheats kept: 0, dropped: 0", "Lines read: 0"}));
}

}  // namespace
}  // namespace quendra::texts
