/*
 * Builds the run texts shared by the windows, the page and the command line: progress and waiting
 * captions, the success line and summary, and the failure lines with what had been written before
 * the run stopped. Per-region texts loop over the engine's regions in order and take each file
 * name from regionInfo. describeSuccess feeds summaryLine and successToolTip, and describeFailure
 * and describeAppendedBeforeFailure together make failureToolTip.
 */
#include "texts/run_texts.h"

#include "texts/warning_texts.h"

namespace quendra::texts {

using conversion::kRegionCount;
using conversion::Region;
using conversion::RegionFate;
using conversion::RunOutcome;

namespace {

std::string_view fileNameOf(std::size_t region) {
    return conversion::regionInfo(static_cast<Region>(region)).fileName;
}

// Cuts at the last slash or backslash, so both path styles lose their folder; a path with neither
// comes back whole.
std::string withoutFolder(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "pale.dat replaced; jap.dat and us.dat left as they were".
std::string describeReplacedFiles(const conversion::ReplaceReport& report) {
    // Each region goes into one of two comma-separated lists by whether it was replaced; a region
    // changed meanwhile or untouched counts as left.
    std::string replaced, left;
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        std::string& list = report.fate[region] == RegionFate::Replaced ? replaced : left;
        if (!list.empty()) list += ", ";
        list += fileNameOf(region);
    }
    if (replaced.empty()) return "no region file replaced: all left as they were";
    if (left.empty()) return "every region file replaced";
    // A comma in the left list means more than one file, so the verb turns plural: "jap.dat,
    // us.dat" gives "left as they were".
    return replaced + " replaced; " + left + " left as " +
           (left.find(',') == std::string::npos ? "it was" : "they were");
}

}  // namespace

std::string plural(std::int64_t count, const char* word) {
    // Only exactly 1 stays singular; 0 gets the s as well, as in "0 records".
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string progressText(std::int32_t line) {
    return "Processing line " + std::to_string(line);
}

std::string waitingText() {
    return "Waiting for another run to finish...";
}

std::string stoppingText() {
    return "Stopping after the record being written...";
}

std::string waitingLine(const std::string& folder) {
    return "waiting for another Quendra run to finish writing in " + folder;
}

std::string describeSuccess(const RunOutcome& outcome) {
    const conversion::RunCounts& counts = outcome.counts;
    std::string text = plural(counts.totalRecords(), "record");
    if (outcome.replace) {
        text += " written, " + std::to_string(outcome.replace->totalSectionsReplaced()) + " replaced in " +
                outcome.regionFolder + ":";
    } else {
        text += " appended in " + outcome.regionFolder + ":";
    }
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        // The first file name follows the colon after a space, the others follow a comma; every
        // region is listed, those with no records too.
        text += region == 0 ? " " : ", ";
        text += fileNameOf(region);
        text += ' ' + std::to_string(counts.recordsWritten[region]);
    }
    return text;
}

std::string summaryLine(const RunOutcome& outcome) {
    const conversion::RunCounts& counts = outcome.counts;
    return describeSuccess(outcome) + "; " + plural(counts.cheatsKept, "cheat") + " kept, " +
           std::to_string(counts.cheatsDropped) + " dropped; " + plural(counts.linesRead, "line") + " read";
}

std::string describeFailure(const RunOutcome& outcome) {
    // A line of 0 or less means the failure came before any line was read, so the text starts with
    // the reason.
    std::string text =
        outcome.line > 0 ? "line " + std::to_string(outcome.line) + ": " + outcome.reason : outcome.reason;
    if (!outcome.file.empty()) text += " " + outcome.file;
    if (!outcome.detail.empty()) text += ": " + outcome.detail;
    return text;
}

std::string describeAppendedBeforeFailure(const RunOutcome& outcome) {
    // A replacing run tells which files were replaced rather than how many records were appended.
    if (outcome.replace) return describeReplacedFiles(*outcome.replace);
    const std::string before = outcome.status == conversion::RunStatus::Interrupted ? " appended before the interrupt"
                                                                                    : " appended before the failure";
    const std::int64_t total = outcome.counts.totalRecords();
    if (total == 0) return "no record" + before;
    std::string text = plural(total, "record") + before + ":";
    const char* separator = " ";
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        const std::int64_t records = outcome.counts.recordsWritten[region];
        // Regions without records are skipped, so the list names only the files written to, and
        // the separator turns to a comma only after a file is named.
        if (records == 0) continue;
        text += separator;
        text += fileNameOf(region);
        text += ' ' + std::to_string(records);
        separator = ", ";
    }
    return text;
}

std::string failureCaption(const RunOutcome& outcome) {
    std::string text = "Failed";
    if (outcome.line > 0) text += " at line " + std::to_string(outcome.line);
    text += ": " + outcome.reason;
    // The caption names the file without its folder; an empty path adds nothing after the reason.
    const std::string fileName = withoutFolder(outcome.file);
    if (!fileName.empty()) text += " " + fileName;
    return text;
}

std::string failureToolTip(const RunOutcome& outcome) {
    return describeFailure(outcome) + "\n" + describeAppendedBeforeFailure(outcome);
}

std::string successToolTip(const RunOutcome& outcome) {
    std::string text = describeSuccess(outcome);
    // Each kind of finding adds its own line below the success line.
    for (const std::string& line : describeKinds(outcome.findings)) text += "\n" + line;
    return text;
}

}  // namespace quendra::texts
