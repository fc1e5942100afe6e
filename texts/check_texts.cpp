/*
 * Formats the text lines of a conversion check from a report: one summary line, one line per
 * region file, and one line for a refusal. Each region line starts from the shared record-count
 * phrase. Its ending depends on the region's finding and on whether the check replaces or appends.
 * Nothing here reads files; the code only formats counts and reasons that the report already
 * holds.
 */
#include "texts/check_texts.h"

#include "conversion/findings/findings.h"
#include "texts/run_texts.h"

namespace quendra::texts {

namespace {

// "us.dat: 2 records", "jap.dat: no records".
std::string recordsIn(std::string_view fileName, std::int64_t records) {
    std::string line(fileName);
    line += ": ";
    if (records == 0) return line + "no records";
    return line + std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace

std::string regionUncountedLine(std::string_view fileName, std::int64_t records, std::string_view reason) {
    std::string line = recordsIn(fileName, records);
    // An empty file needs no counting, so the reason is dropped: zero records gives just "us.dat:
    // no records".
    if (records == 0) return line;
    return line + "; cannot read it to count those already there: " + std::string(reason);
}

std::string regionRefusedLine(std::string_view fileName, std::int64_t records, std::string_view reason) {
    return recordsIn(fileName, records) + "; cannot be appended to: " + std::string(reason);
}

std::string regionReplaceLine(std::string_view fileName, std::int64_t records, std::int64_t sectionsReplaced) {
    std::string line = recordsIn(fileName, records);
    if (records == 0) return line + ", left as it is";
    // With records but no matched sections, the result is "us.dat: 3 records, nothing to replace".
    // Two matched sections give ", would replace 2 sections".
    if (sectionsReplaced == 0) return line + ", nothing to replace";
    return line + ", would replace " + std::to_string(sectionsReplaced) +
           (sectionsReplaced == 1 ? " section" : " sections");
}

std::string regionCheckLine(std::string_view fileName, std::int64_t records, std::int64_t alreadyThere) {
    std::string line = recordsIn(fileName, records);
    if (records == 0) return line;
    // The order matters. A single record that is already there is caught before the all-or-some
    // cases, so it never reads "all already there". For example, 5 records with 2 already there
    // give "us.dat: 5 records, 2 already there: converting again stores them twice".
    if (alreadyThere == 0) return line + (records == 1 ? ", not there yet" : ", none of them there yet");
    if (records == 1) return line + ", already there: converting again stores it twice";
    if (alreadyThere == records) return line + ", all already there: converting again stores them twice";
    return line + ", " + std::to_string(alreadyThere) + " already there: converting again stores " +
           (alreadyThere == 1 ? "it" : "them") + " twice";
}

std::string checkSummaryLine(const std::string& source, const app::ConversionReport& report) {
    const conversion::RunCounts& counts = report.run.counts;
    // A report without a check counts as appending.
    const bool replacing = report.check && report.check->replacing;
    return conversion::escapedText(source) + ": " + plural(counts.totalRecords(), "record") + " to " +
           (replacing ? "write" : "append") + " in " + conversion::escapedText(report.folder) + ", nothing written; " +
           plural(counts.cheatsKept, "cheat") + " kept, " + std::to_string(counts.cheatsDropped) + " dropped; " +
           plural(counts.linesRead, "line") + " read";
}

std::string checkRegionLines(const app::ConversionReport& report) {
    // Without a check the result is empty, not one line per region.
    if (!report.check) return {};
    std::string lines;
    // The index serves as the Region value and also as the place in regions. Each line ends with a
    // newline.
    for (std::size_t index = 0; index < conversion::kRegionCount; ++index) {
        const std::string_view fileName = conversion::regionInfo(static_cast<conversion::Region>(index)).fileName;
        const app::RegionCheck& region = report.check->regions[index];
        switch (region.finding) {
            case app::RegionCheck::Finding::Refused:
                lines += regionRefusedLine(fileName, region.records, region.problem);
                break;
            case app::RegionCheck::Finding::Uncounted:
                lines += regionUncountedLine(fileName, region.records, region.problem);
                break;
            case app::RegionCheck::Finding::Counted:
                lines += report.check->replacing ? regionReplaceLine(fileName, region.records, region.sectionsReplaced)
                                                 : regionCheckLine(fileName, region.records, region.alreadyThere);
                break;
        }
        lines += '\n';
    }
    return lines;
}

std::string refusalLine(const app::Refusal& refusal) {
    std::string line = refusal.what == app::Refusal::What::Source ? "source" : "output directory";
    // Path and reason are each left out when empty. A source refusal with neither reads "source: "
    // followed by the message.
    if (!refusal.path.empty()) line += " " + refusal.path;
    line += ": ";
    if (!refusal.reason.empty()) line += refusal.reason + ": ";
    return line + refusal.message;
}

}  // namespace quendra::texts
