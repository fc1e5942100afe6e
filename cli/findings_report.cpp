#include "cli/findings_report.h"

#include <algorithm>

namespace quendra::cli {

std::string warningLine(const std::string& source, const conversion::Finding& finding) {
    std::string line = conversion::escapedText(source);
    if (finding.line > 0) {
        line += ':';
        line += std::to_string(finding.line);
    }
    line += ": warning: ";
    line += finding.text;
    return line;
}

std::string warningCount(const conversion::Findings& findings) {
    const std::int64_t total = findings.total();
    std::string text = "quendra-convert: " + std::to_string(total) + (total == 1 ? " warning" : " warnings");
    const char* separator = " (";
    for (std::size_t kind = 0; kind < conversion::kFindingKindCount; ++kind) {
        const auto findingKind = static_cast<conversion::FindingKind>(kind);
        const std::int64_t count = findings.count(findingKind);
        if (count == 0) continue;
        text += separator + conversion::describeCount(findingKind, count);
        separator = ", ";
    }
    if (total != 0) text += ")";
    return text;
}

void printWarning(std::FILE* stream, const std::string& source, const conversion::Finding& finding) {
    const std::string line = warningLine(source, finding) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
}

void printWarningCount(std::FILE* stream, const conversion::Findings& findings) {
    if (findings.total() == 0) return;
    std::fprintf(stream, "%s\n", warningCount(findings).c_str());
}

void printWarnings(std::FILE* stream, const std::string& source, const conversion::Findings& findings,
                   std::size_t shown) {
    if (findings.total() == 0) return;
    const auto& details = findings.details();
    const std::size_t listed = std::min(shown, details.size());
    for (std::size_t i = 0; i < listed; ++i) printWarning(stream, source, details[i]);
    const std::int64_t more = findings.total() - static_cast<std::int64_t>(listed);
    if (more > 0) {
        std::fprintf(stream, "... and %lld more (quendra-convert --check lists them all)\n",
                     static_cast<long long>(more));
    }
    printWarningCount(stream, findings);
}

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
    if (records == 0) return line;
    return line + "; cannot read it to count those already there: " + std::string(reason);
}

std::string regionRefusedLine(std::string_view fileName, std::int64_t records, std::string_view reason) {
    return recordsIn(fileName, records) + "; cannot be appended to: " + std::string(reason);
}

std::string regionReplaceLine(std::string_view fileName, std::int64_t records, std::int64_t sectionsReplaced) {
    std::string line = recordsIn(fileName, records);
    if (records == 0) return line + ", left as it is";
    if (sectionsReplaced == 0) return line + ", nothing to replace";
    return line + ", would replace " + std::to_string(sectionsReplaced) +
           (sectionsReplaced == 1 ? " section" : " sections");
}

std::string regionCheckLine(std::string_view fileName, std::int64_t records, std::int64_t alreadyThere) {
    std::string line = recordsIn(fileName, records);
    if (records == 0) return line;
    if (alreadyThere == 0) return line + (records == 1 ? ", not there yet" : ", none of them there yet");
    if (records == 1) return line + ", already there: converting again stores it twice";
    if (alreadyThere == records) return line + ", all already there: converting again stores them twice";
    return line + ", " + std::to_string(alreadyThere) + " already there: converting again stores " +
           (alreadyThere == 1 ? "it" : "them") + " twice";
}

}  // namespace quendra::cli
