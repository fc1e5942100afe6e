#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/findings/findings.h"
#include "conversion/run_outcome.h"

namespace quendra::texts {

// What the page's folder mode did with one region file after the engine
// finished: its size in the folder now (none: not there, or empty), and
// why it was not written, if it was not (changedMeanwhile: another program
// changed it while the run worked).
struct FolderFileResult {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<std::string> notWritten;
    bool changedMeanwhile = false;
};

// A run into a folder the user chose on the page.
struct FolderResults {
    std::string name;
    std::vector<FolderFileResult> files;

    const FolderFileResult* find(const std::string& fileName) const;
    bool allWritten() const;
};

// The page's first line after a run that converted: "Converted.", or
// "Converted, but not all written." when a folder's file was not written.
std::string convertedHeadline(const FolderResults* folder);

// The page's line after a press of Convert without a usable source:
// "source NAME: is empty: pick a [vell] database."
std::string pickASourceLine(const std::string& refusal);

// What the run did to one region file: "pale.dat: 3 records appended";
// for a replacing run "... written, 2 sections replaced", "... written,
// left as it was", "not replaced, another program changed it meanwhile";
// in a folder also ", now 58 bytes".
std::string regionResultLine(const conversion::RunOutcome& outcome, conversion::Region region,
                             const FolderResults* folder);

// "1 record added", beside a region file's download link.
std::string recordsAddedText(const conversion::RunOutcome& outcome, conversion::Region region);

// "Cheats kept: 7, dropped: 1" and "Lines read: 29".
std::vector<std::string> countLines(const conversion::RunCounts& counts);

// One finding in the page's list: "Line 12: TEXT", TEXT alone for the
// whole source; the text shown as UTF-8 where it is, else Windows-1252.
std::string findingLine(const conversion::Finding& finding);
// After the kept findings: "and 3 more (all of them in the list to download)".
std::string moreFindingsLine(std::uint64_t notKept);
// Beside the whole list's link: "all 1003 findings, a line each".
std::string wholeListText(std::uint64_t total);

// Where the run appended: "Appended in the folder "Tisko"."
std::string folderNote(const FolderResults& folder);
// A line per file of the folder the run did not write: "Not written:
// us.dat (WHY); it keeps what it held before this run."
std::vector<std::string> notWrittenLines(const FolderResults& folder);

// A file given to append to that the run left out: another given file with
// the same name in other case (usedInstead) stood in for it.
struct LeftOutFile {
    std::string name;
    std::string usedInstead;
};

// The page's notes on the given files the run left out: "Left out (not
// pale.dat, jap.dat or us.dat): notes.txt, a.txt", then "Left out (PALE.DAT
// used as pale.dat): pale.dat" for each file another stood in for.
std::vector<std::string> leftOutLines(const std::vector<std::string>& ignored,
                                      const std::vector<LeftOutFile>& replaced);

}  // namespace quendra::texts
