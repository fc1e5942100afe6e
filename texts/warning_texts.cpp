/*
 * Builds the command line's warning texts and the lines per kind of finding that a tool tip shows.
 * Warning lines escape the source name with the engine's escapedText, once per WarningLines object
 * or on each warningLine call, and share warningLineOf for the rest. warningCount and
 * describeKinds walk the kinds in enum order and skip those without findings; describeCount gives
 * a kind's short counted name, kindLine its longer sentence with the first line.
 */
#include "texts/warning_texts.h"

#include <utility>

namespace quendra::texts {

using conversion::Finding;
using conversion::FindingKind;
using conversion::Findings;

namespace {

std::string warningLineOf(std::string shownSource, const Finding& finding) {
    std::string line = std::move(shownSource);
    if (finding.line > 0) {
        line += ':';
        line += std::to_string(finding.line);
    }
    line += ": warning: ";
    line += finding.text;
    return line;
}

}  // namespace

std::string warningLine(const std::string& source, const Finding& finding) {
    return warningLineOf(conversion::escapedText(source), finding);
}

// The name is escaped once here and reused by every lineFor call, where warningLine escapes it
// again on each call.
WarningLines::WarningLines(const std::string& source) : shownSource_(conversion::escapedText(source)) {}

std::string WarningLines::lineFor(const Finding& finding) const {
    return warningLineOf(shownSource_, finding);
}

std::string warningCount(const Findings& findings) {
    const std::int64_t total = findings.total();
    // The total decides between warning and warnings; then each kind with findings adds its short
    // counted name, the first after " (" and the rest after ", ".
    std::string text = "quendra-convert: " + std::to_string(total) + (total == 1 ? " warning" : " warnings");
    const char* separator = " (";
    for (std::size_t kind = 0; kind < conversion::kFindingKindCount; ++kind) {
        const auto findingKind = static_cast<FindingKind>(kind);
        const std::int64_t count = findings.count(findingKind);
        if (count == 0) continue;
        text += separator + describeCount(findingKind, count);
        separator = ", ";
    }
    // A total of zero gives just "quendra-convert: 0 warnings", with no parentheses.
    if (total != 0) text += ")";
    return text;
}

std::string moreWarningsLine(std::int64_t more) {
    return "... and " + std::to_string(more) + " more (quendra-convert --check lists them all)";
}

// Each kind picks its wording by whether the count is exactly 1; the kinds whose words have no
// plural form keep them for every count.
std::string describeCount(FindingKind kind, std::int64_t count) {
    const bool one = count == 1;
    std::string text = std::to_string(count) + " ";
    switch (kind) {
        case FindingKind::Utf16Source:
            return text + "UTF-16 source";
        case FindingKind::NoGameHeader:
            return text + "source without a game header";
        case FindingKind::LoneLineFeeds:
            return text + (one ? "source" : "sources") + " with LF line ends";
        case FindingKind::CheatDropped:
            return text + (one ? "cheat" : "cheats") + " dropped";
        case FindingKind::UntitledCodesDropped:
            return text + "untitled " + (one ? "code block" : "code blocks") + " dropped";
        case FindingKind::GameWithoutSerial:
            return text + (one ? "game" : "games") + " without a serial";
        case FindingKind::GameWithoutCheats:
            return text + (one ? "game" : "games") + " without cheats";
        case FindingKind::GameCheatsAllDropped:
            return text + (one ? "game" : "games") + " whose cheats were all dropped";
        case FindingKind::LastGameUnended:
            return text + "unended last game";
        case FindingKind::OutsideAnyGame:
            return text + (one ? "stretch" : "stretches") + " of cheats outside any game";
        case FindingKind::CodelessCheat:
            return text + (one ? "cheat" : "cheats") + " without codes";
        case FindingKind::QuestionTitleKept:
            return text + "\"?\" " + (one ? "title" : "titles") + " kept";
        case FindingKind::SectionTaken:
            return text + (one ? "section name" : "section names") + " written twice";
    }
    // Reached only for a value outside the listed kinds, which then shows the count alone.
    return text;
}

namespace {

// Unlike the shared plural, this one takes both forms, for words such as stretch or game was.
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string kindLine(const Findings& findings, FindingKind kind) {
    const std::int64_t count = findings.count(kind);
    // Built up front; most kinds add it, while those that switch on a single finding use the
    // shorter ", at line N" for one.
    const std::string first = ", the first at line " + std::to_string(findings.firstLine(kind));
    const bool one = count == 1;
    switch (kind) {
        case FindingKind::Utf16Source:
        case FindingKind::NoGameHeader:
        case FindingKind::LoneLineFeeds:
            // A kind about the whole source shows the text of the first kept finding of that kind,
            // falling back to its counted name when none was kept in the details.
            for (const Finding& finding : findings.details()) {
                if (finding.kind == kind) return finding.text;
            }
            return describeCount(kind, count);
        case FindingKind::CheatDropped:
            return plural(count, "cheat", "cheats") + " dropped (" + (one ? "it holds" : "they hold") + " \"?\")" +
                   (one ? ", at line " + std::to_string(findings.firstLine(kind)) : first);
        case FindingKind::UntitledCodesDropped:
            return plural(count, "block", "blocks") + " of codes before a first title dropped (" +
                   (one ? "it holds" : "they hold") + " \"?\")" + first;
        case FindingKind::GameWithoutSerial:
            return plural(count, "game was", "games were") + " not written: no serial" + first;
        case FindingKind::GameWithoutCheats:
            return plural(count, "game was", "games were") + " not written: no cheats" + first;
        case FindingKind::GameCheatsAllDropped:
            return plural(count, "game was", "games were") + " not written: every cheat dropped" + first;
        case FindingKind::LastGameUnended:
            // Only the line where it starts is named, not the count.
            return "the last game (line " + std::to_string(findings.firstLine(kind)) +
                   ") was not written: the source ends without .end";
        case FindingKind::OutsideAnyGame:
            return plural(count, "stretch", "stretches") + " of cheats or codes outside any game went nowhere" + first;
        case FindingKind::CodelessCheat:
            return plural(count, "cheat", "cheats") + " without codes leave" + (one ? "s" : "") +
                   " an empty line inside " + (one ? "its record" : "their records") +
                   (one ? ", at line " + std::to_string(findings.firstLine(kind)) : first);
        case FindingKind::QuestionTitleKept:
            return plural(count, "cheat was", "cheats were") + " kept although " +
                   (one ? "its title holds" : "their titles hold") + " \"?\" (no codes)" +
                   (one ? ", at line " + std::to_string(findings.firstLine(kind)) : first);
        case FindingKind::SectionTaken:
            return plural(count, "record was", "records were") +
                   " written under a section name an earlier record has (readers find only the first)" +
                   (one ? ", at line " + std::to_string(findings.firstLine(kind)) : first);
    }
    // Reached only for a value outside the listed kinds, which then falls back to the counted
    // name.
    return describeCount(kind, count);
}

}  // namespace

std::vector<std::string> describeKinds(const Findings& findings) {
    std::vector<std::string> lines;
    // Kinds without findings give no line, so the list is empty when the run found nothing.
    for (std::size_t kind = 0; kind < conversion::kFindingKindCount; ++kind) {
        if (findings.count(static_cast<FindingKind>(kind)) > 0) {
            lines.push_back(kindLine(findings, static_cast<FindingKind>(kind)));
        }
    }
    return lines;
}

}  // namespace quendra::texts
