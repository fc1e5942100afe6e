/*
 * Prints a conversion's warnings: up to `shown` detailed lines, a line counting the ones left out,
 * then the count line.
 */
#include "cli/findings_report.h"

#include <algorithm>

#include "texts/warning_texts.h"

namespace quendra::cli {

namespace {

void printLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

}  // namespace

void printWarningCount(std::FILE* stream, const conversion::Findings& findings) {
    if (findings.total() == 0) return;
    printLine(stream, texts::warningCount(findings));
}

void printWarnings(std::FILE* stream, const std::string& source, const conversion::Findings& findings,
                   std::size_t shown) {
    if (findings.total() == 0) return;
    const auto& details = findings.details();
    const std::size_t listed = std::min(shown, details.size());
    const texts::WarningLines lines(source);
    for (std::size_t i = 0; i < listed; ++i) printLine(stream, lines.lineFor(details[i]));
    // The rest is counted from total rather than from the kept details: with 35 warnings and shown
    // 20, twenty lines are printed, then one line for the other 15.
    const std::int64_t more = findings.total() - static_cast<std::int64_t>(listed);
    if (more > 0) printLine(stream, texts::moreWarningsLine(more));
    printWarningCount(stream, findings);
}

}  // namespace quendra::cli
