/*
 * Builds the English lines the page shows after a run: the headline, a line per region file, the
 * count lines, the finding lines and the folder and left-out notes. Region lines come from the run
 * outcome's counts and, for a replacing run, from each region's fate and sections replaced. In
 * folder mode they also read FolderResults, looked up by file name, for the size a file has now
 * and whether it was written. Counted words go through plural from the run texts.
 */
#include "texts/page_texts.h"

#include "platform/ascii_case.h"
#include "texts/run_texts.h"

namespace quendra::texts {

// A linear search by exact, case-sensitive name; null when the folder has no entry of that name,
// which regionResultLine treats as no size to show.
const FolderFileResult* FolderResults::find(const std::string& fileName) const {
    for (const FolderFileResult& file : files) {
        if (file.name == fileName) return &file;
    }
    return nullptr;
}

// True for an empty list as well, so a folder without entries still gets the plain "Converted."
// headline.
bool FolderResults::allWritten() const {
    for (const FolderFileResult& file : files) {
        if (file.notWritten) return false;
    }
    return true;
}

std::string convertedHeadline(const FolderResults* folder) {
    return folder != nullptr && !folder->allWritten() ? "Converted, but not all written." : "Converted.";
}

std::string pickASourceLine(const std::string& refusal) {
    return refusal + ": pick a [vell] database.";
}

namespace {

// An appending run has no replace report, so every region reads as appended; a replacing run's
// wording follows the region's fate: 4 records and 3 sections replaced give "4 records written, 3
// sections replaced".
std::string whatBecameOf(const conversion::RunOutcome& outcome, std::size_t region) {
    const std::string records = plural(outcome.counts.recordsWritten[region], "record");
    if (!outcome.replace) return records + " appended";
    switch (outcome.replace->fate[region]) {
        case conversion::RegionFate::ChangedMeanwhile:
            // The record count is left out here, since the file was not replaced.
            return "not replaced, another program changed it meanwhile";
        case conversion::RegionFate::Untouched:
            return records + " written, left as it was";
        case conversion::RegionFate::Replaced:
            break;
    }
    return records + " written, " + plural(outcome.replace->sectionsReplaced[region], "section") + " replaced";
}

}  // namespace

std::string regionResultLine(const conversion::RunOutcome& outcome, conversion::Region region,
                             const FolderResults* folder) {
    const std::string name(regionInfo(region).fileName);
    std::string line = name + ": " + whatBecameOf(outcome, static_cast<std::size_t>(region));
    const FolderFileResult* inFolder = folder != nullptr ? folder->find(name) : nullptr;
    // The size is added only when the folder has the file and knows its size; a size of 58 adds ",
    // now 58 bytes".
    if (inFolder != nullptr && inFolder->size)
        line += ", now " + plural(static_cast<std::int64_t>(*inFolder->size), "byte");
    return line;
}

std::string recordsAddedText(const conversion::RunOutcome& outcome, conversion::Region region) {
    return plural(outcome.counts.recordsWritten[static_cast<std::size_t>(region)], "record") + " added";
}

std::vector<std::string> countLines(const conversion::RunCounts& counts) {
    return {"Cheats kept: " + std::to_string(counts.cheatsKept) + ", dropped: " + std::to_string(counts.cheatsDropped),
            "Lines read: " + std::to_string(counts.linesRead)};
}

std::string findingLine(const conversion::Finding& finding) {
    const std::string text = conversion::displayText(finding.text);
    // A line of 0 or less marks a finding about the whole source, which gets no Line prefix.
    return finding.line > 0 ? "Line " + std::to_string(finding.line) + ": " + text : text;
}

std::string moreFindingsLine(std::uint64_t notKept) {
    return "and " + std::to_string(notKept) + " more (all of them in the list to download)";
}

std::string wholeListText(std::uint64_t total) {
    return "all " + plural(static_cast<std::int64_t>(total), "finding") + ", a line each";
}

std::string folderNote(const FolderResults& folder) {
    return "Appended in the folder \"" + folder.name + "\".";
}

std::vector<std::string> notWrittenLines(const FolderResults& folder) {
    std::vector<std::string> notes;
    for (const FolderFileResult& file : folder.files) {
        if (!file.notWritten) continue;
        notes.push_back("Not written: " + file.name + " (" + *file.notWritten + "); it keeps " +
                        (file.changedMeanwhile ? "what that program left in it" : "what it held before this run") +
                        ".");
    }
    return notes;
}

namespace {

// Puts between before each name after the first except the last, which gets beforeLast: a, b, c
// with ", " and " or " give "a, b or c"; one name comes back alone and none gives an empty string.
std::string joined(const std::vector<std::string>& names, const char* between, const char* beforeLast) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? beforeLast : between;
        text += names[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> leftOutLines(const std::vector<std::string>& ignored,
                                      const std::vector<LeftOutFile>& replaced) {
    std::vector<std::string> lines;
    if (!ignored.empty()) {
        std::vector<std::string> regionNames;
        for (std::size_t region = 0; region < conversion::kRegionCount; ++region) {
            regionNames.emplace_back(regionInfo(static_cast<conversion::Region>(region)).fileName);
        }
        // The ignored files are joined with commas throughout, because ", " is passed for the last
        // one too.
        lines.push_back("Left out (not " + joined(regionNames, ", ", " or ") + "): " + joined(ignored, ", ", ", "));
    }
    for (const LeftOutFile& file : replaced) {
        lines.push_back("Left out (" + file.usedInstead + " used as " + platform::foldedCase(file.usedInstead) +
                        "): " + file.name);
    }
    return lines;
}

}  // namespace quendra::texts
