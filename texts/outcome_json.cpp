/*
 * Builds by hand the JSON texts the page reads after a run: one object per report, plus arrays of
 * left-out notes and of region file names. outcomeJson walks the report's counts, each region in
 * the engine's order, the kept findings and the page's lines, and takes every human-readable text
 * from the page, run and check text builders. Every string value goes through quoted, and every
 * list adds a comma only before items after the first. The fields for a replacing run, a folder,
 * findings not kept and a failure appear only when they apply.
 */
#include "texts/outcome_json.h"

#include <cstdio>

#include "conversion/findings/findings.h"
#include "texts/check_texts.h"
#include "texts/page_texts.h"
#include "texts/run_texts.h"

namespace quendra::texts {

namespace {

// Quotes text for JSON. Bytes from 0x80 up pass unchanged: the texts are the
// file system's names and the system's messages, which are UTF-8.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Taken as unsigned so that bytes from 0x80 up compare as large, not negative, against
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        // Only the quote and the backslash need a backslash before them; other printable ASCII
        // passes as it is.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // The six characters of the escape and the terminator fit in eight bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The word the page's status field holds; a run without a source is reported as browsed.
const char* statusName(conversion::RunStatus status) {
    switch (status) {
        case conversion::RunStatus::Converted:
            return "converted";
        case conversion::RunStatus::NoSource:
            return "browsed";
        case conversion::RunStatus::Failed:
            return "failed";
        case conversion::RunStatus::Interrupted:
            return "interrupted";
    }
    // Reached only for a value outside the listed statuses, which then reads as failed.
    return "failed";
}

std::string arrayJson(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (const std::string& text : texts) {
        // The opening bracket alone makes the size 1, so a longer string already holds an item and
        // needs a comma first.
        if (json.size() > 1) json += ',';
        json += quoted(text);
    }
    return json + "]";
}

// The findings kept, as [line, text, the line the page lists]; their titles
// are shown as UTF-8 where they are, as Windows-1252 otherwise.
std::string findingsJson(const conversion::Findings& findings) {
    std::string json = "[";
    for (const conversion::Finding& finding : findings.details()) {
        if (json.size() > 1) json += ',';
        json += '[';
        json += std::to_string(finding.line);
        json += ',';
        // The text is made displayable before it is quoted; the third element is the page's full
        // line, which adds the Line N: prefix when the finding has a line.
        json += quoted(conversion::displayText(finding.text));
        json += ',';
        json += quoted(findingLine(finding));
        json += ']';
    }
    return json + "]";
}

// One region file's entry: its name, its records, for a replacing run what
// became of it, and the lines the page shows for it.
std::string regionJson(const conversion::RunOutcome& outcome, std::size_t region, const FolderResults* folder) {
    // The index runs over the engine's regions, so it is turned back into a Region for the name
    // and the page texts.
    const auto named = static_cast<conversion::Region>(region);
    std::string json = "{\"file\":" + quoted(std::string(regionInfo(named).fileName));
    json += ",\"records\":" + std::to_string(outcome.counts.recordsWritten[region]);
    // Only a replacing run has a replace report; for an appending run the three replace fields are
    // left out.
    if (outcome.replace) {
        const conversion::RegionFate fate = outcome.replace->fate[region];
        json += std::string(",\"replaced\":") + (fate == conversion::RegionFate::Replaced ? "true" : "false");
        json += ",\"sectionsReplaced\":" + std::to_string(outcome.replace->sectionsReplaced[region]);
        json += std::string(",\"changedMeanwhile\":") +
                (fate == conversion::RegionFate::ChangedMeanwhile ? "true" : "false");
    }
    json += ",\"line\":" + quoted(regionResultLine(outcome, named, folder));
    json += ",\"added\":" + quoted(recordsAddedText(outcome, named));
    return json + "}";
}

// The line the page shows first.
std::string headline(const app::ConversionReport& report, const FolderResults* folder) {
    const conversion::RunOutcome& outcome = report.run;
    // A refused source wins over the run's status, so the headline asks for a source in the
    // refusal's own words.
    if (report.refused && report.refused->what == app::Refusal::What::Source) {
        return pickASourceLine(refusalLine(*report.refused));
    }
    if (outcome.status == conversion::RunStatus::NoSource) return pickASourceLine("no source");
    // A run that went well gets the converted headline, which tells whether any folder file was
    // not written; any other run gets the short failure caption.
    return outcome.ok() ? convertedHeadline(folder) : failureCaption(outcome);
}

}  // namespace

std::string outcomeJson(const app::ConversionReport& report, const FolderResults* folder) {
    const conversion::RunOutcome& outcome = report.run;
    const conversion::RunCounts& counts = outcome.counts;
    std::string json = "{\"status\":\"" + std::string(statusName(outcome.status)) + "\"";
    json += std::string(",\"replacing\":") + (outcome.replacing() ? "true" : "false");
    json += ",\"regions\":[";
    // Every region gets an entry, even one with no records, in the same order regionFilesJson
    // lists the names.
    for (std::size_t region = 0; region < conversion::kRegionCount; ++region) {
        if (region > 0) json += ',';
        json += regionJson(outcome, region, folder);
    }
    json += "],\"cheatsKept\":" + std::to_string(counts.cheatsKept);
    json += ",\"cheatsDropped\":" + std::to_string(counts.cheatsDropped);
    json += ",\"linesRead\":" + std::to_string(counts.linesRead);
    json += ",\"findings\":" + findingsJson(outcome.findings);
    json += ",\"findingsNotKept\":" + std::to_string(outcome.findings.notKept());
    json += ",\"findingsTotal\":" + std::to_string(outcome.findings.total());
    json += ",\"headline\":" + quoted(headline(report, folder));
    json += ",\"countLines\":" + arrayJson(countLines(counts));
    // This line is present only when some findings were counted but not kept in the details.
    if (outcome.findings.notKept() > 0)
        json += ",\"moreFindings\":" + quoted(moreFindingsLine(outcome.findings.notKept()));
    json += ",\"wholeList\":" + quoted(wholeListText(outcome.findings.total()));
    // The folder fields exist only in the page's folder mode.
    if (folder != nullptr) {
        json += ",\"folderNote\":" + quoted(folderNote(*folder));
        json += ",\"notWritten\":" + arrayJson(notWrittenLines(*folder));
    }
    // A refused source already explains itself in the headline, so the failure story and what was
    // appended before are left out then.
    const bool sourceRefused = report.refused && report.refused->what == app::Refusal::What::Source;
    if (!outcome.ok() && !sourceRefused) {
        json += ",\"story\":" + quoted(describeFailure(outcome));
        json += ",\"appendedBefore\":" + quoted(describeAppendedBeforeFailure(outcome));
    }
    return json + "}";
}

std::string leftOutJson(const std::vector<std::string>& ignored, const std::vector<LeftOutFile>& replaced) {
    return arrayJson(leftOutLines(ignored, replaced));
}

// The names in the engine's order, so the page can match them with the regions array of
// outcomeJson.
std::string regionFilesJson() {
    std::string json = "[";
    for (std::size_t region = 0; region < conversion::kRegionCount; ++region) {
        if (region > 0) json += ',';
        json += quoted(std::string(regionInfo(static_cast<conversion::Region>(region)).fileName));
    }
    return json + "]";
}

}  // namespace quendra::texts
