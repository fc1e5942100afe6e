#include "conversion/run_outcome.h"

#include <utility>

namespace quendra::conversion {

void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source) {
    outcome.status = failure.interrupted ? RunStatus::Interrupted : RunStatus::Failed;
    outcome.reason = std::move(failure.reason);
    outcome.file = failure.file.empty() && !failure.interrupted ? source : std::move(failure.file);
    outcome.detail = std::move(failure.detail);
}

std::int64_t RunCounts::totalRecords() const {
    std::int64_t total = 0;
    for (const auto records : recordsWritten) total += records;
    return total;
}

std::string RunOutcome::describeFailure() const {
    std::string text = line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
    if (!file.empty()) text += " " + file;
    if (!detail.empty()) text += ": " + detail;
    return text;
}

namespace {

// "pale.dat replaced; jap.dat and us.dat left as they were".
std::string describeReplacedFiles(const RunOutcome& outcome) {
    std::string replaced, left;
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        std::string& list = outcome.fileReplaced[region] ? replaced : left;
        if (!list.empty()) list += ", ";
        list += regionInfo(static_cast<Region>(region)).fileName;
    }
    if (replaced.empty()) return "no region file replaced: all left as they were";
    if (left.empty()) return "every region file replaced";
    return replaced + " replaced; " + left + " left as " +
           (left.find(',') == std::string::npos ? "it was" : "they were");
}

}  // namespace

std::string RunOutcome::describeAppendedBeforeFailure() const {
    if (replacing) return describeReplacedFiles(*this);
    const std::string before =
        status == RunStatus::Interrupted ? " appended before the interrupt" : " appended before the failure";
    const std::int64_t total = counts.totalRecords();
    if (total == 0) return "no record" + before;
    std::string text = std::to_string(total) + (total == 1 ? " record" : " records") + before + ":";
    const char* separator = " ";
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        const std::int64_t records = counts.recordsWritten[region];
        if (records == 0) continue;
        text += separator;
        text += regionInfo(static_cast<Region>(region)).fileName;
        text += ' ' + std::to_string(records);
        separator = ", ";
    }
    return text;
}

std::string RunOutcome::describeSuccess() const {
    using std::to_string;
    const auto& records = counts.recordsWritten;
    const std::int64_t total = counts.totalRecords();
    std::string text = to_string(total) + (total == 1 ? " record" : " records");
    if (replacing) {
        std::int64_t replaced = 0;
        for (const std::int64_t sections : sectionsReplaced) replaced += sections;
        text += " written, " + to_string(replaced) + " replaced in " + regionFolder + ":";
    } else {
        text += " appended in " + regionFolder + ":";
    }
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        text += region == 0 ? " " : ", ";
        text += regionInfo(static_cast<Region>(region)).fileName;
        text += ' ';
        text += to_string(records[region]);
    }
    return text;
}

}  // namespace quendra::conversion
