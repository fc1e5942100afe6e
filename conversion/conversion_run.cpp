#include "conversion/conversion_run.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "conversion/file_exists.h"
#include "conversion/game_record.h"
#include "conversion/source_reader.h"
#include "platform/file.h"

namespace quendra::conversion {

namespace {

constexpr std::int32_t kCounterMax = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kProgressPrefix = "Processing line ";

bool holdsQuestionMark(std::string_view text) {
    return text.find('?') != std::string_view::npos;
}

void appendNumber(std::string& out, std::int32_t number) {
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

}  // namespace

std::int64_t RunCounts::totalRecords() const {
    std::int64_t total = 0;
    for (const auto records : recordsWritten) total += records;
    return total;
}

std::string RunOutcome::describeFailure() const {
    std::string text = "line " + std::to_string(line) + ": " + reason;
    if (!file.empty()) text += " " + file;
    if (!detail.empty()) text += ": " + detail;
    return text;
}

std::string RunOutcome::describeSuccess(const std::string& folder) const {
    using std::to_string;
    const auto& records = counts.recordsWritten;
    const std::int64_t total = counts.totalRecords();
    std::string text = to_string(total) + (total == 1 ? " record" : " records") + " appended in " + folder + ":";
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        text += region == 0 ? " " : ", ";
        text += regionInfo(static_cast<Region>(region)).fileName;
        text += ' ';
        text += to_string(records[region]);
    }
    return text;
}

std::string withTrailingSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != platform::kPathSeparator) dir += platform::kPathSeparator;
    return dir;
}

ConversionRun::ConversionRun(std::string appDir, RunHost& host) : host_(host), progressText_(kProgressPrefix) {
    state_.appDir = withTrailingSeparator(std::move(appDir));
}

void ConversionRun::takeLine(std::string_view rawLine) {
    if (state_.lineNumber == kCounterMax) {
        throw RunFailure{"line count exceeds 2147483647", {}, {}};
    }
    ++state_.lineNumber;
    std::string_view line = trimSpaces(rawLine);
    if (line.empty()) return;
    if (line == ".end") line = "#";
    switch (classifyLine(line)) {
        case LineKind::Header:
            headerStep(line);
            break;
        case LineKind::Title:
            titleStep(line);
            break;
        case LineKind::Code:
            codeStep(line);
            break;
        case LineKind::Ignored:
            break;
    }
}

void ConversionRun::headerStep(std::string_view line) {
    if (!state_.gameSerial.empty() && !state_.cheatLines.empty()) {
        const Region region =
            writeGameRecord(state_.appDir, state_.gameSerial, state_.gameName, state_.cheatCount, state_.cheatLines);
        ++counts_.recordsWritten[static_cast<std::size_t>(region)];
        counts_.cheatsKept += state_.cheatCount;
    }
    const GameHeader header = parseGameHeader(line);
    state_.gameName.assign(header.name);
    // A line without a serial clears it, so what follows is never filed
    // under the previous game's serial.
    state_.gameSerial.assign(header.serial.value_or(std::string_view{}));
    state_.cheatLines.clear();
    state_.cheatCount = 0;
    state_.awaitingFirstCode = true;
    state_.skipCheat = false;
    state_.cheatStart = 0;
    state_.countBeforeCheat = 0;
    state_.cheatHoldsQuestion = false;
}

void ConversionRun::titleStep(std::string_view line) {
    showProgress();
    if (state_.cheatCount == kCounterMax) {
        throw RunFailure{"cheat count exceeds 2147483647", {}, {}};
    }
    state_.cheatStart = state_.cheatLines.size();
    state_.countBeforeCheat = state_.cheatCount;
    if (!state_.cheatLines.empty()) state_.cheatLines += kLineEnd;
    ++state_.cheatCount;
    const std::string_view title = line.substr(1);
    state_.cheatLines += 'd';
    appendNumber(state_.cheatLines, state_.cheatCount);
    state_.cheatLines += '=';
    state_.cheatLines += title;
    state_.cheatLines += kLineEnd;
    state_.awaitingFirstCode = true;
    state_.skipCheat = false;
    state_.cheatHoldsQuestion = holdsQuestionMark(title);
}

void ConversionRun::codeStep(std::string_view line) {
    if (state_.skipCheat) return;
    if (state_.awaitingFirstCode) {
        state_.awaitingFirstCode = false;
        state_.cheatLines += 'c';
        appendNumber(state_.cheatLines, state_.cheatCount);
        state_.cheatLines += '=';
    } else {
        state_.cheatLines += ',';
    }
    state_.cheatLines += line;
    if (holdsQuestionMark(line)) state_.cheatHoldsQuestion = true;
    if (state_.cheatHoldsQuestion) dropCurrentCheat();
}

// Takes the current cheat back out of the block: the block and the count
// return to what they were before its title line (or, for codes ahead of
// the game's first title, to what the header step left).
void ConversionRun::dropCurrentCheat() {
    state_.skipCheat = true;
    state_.cheatLines.resize(state_.cheatStart);
    state_.cheatCount = state_.countBeforeCheat;
    ++counts_.cheatsDropped;
}

void ConversionRun::showProgress() {
    progressText_.resize(kProgressPrefix.size());
    appendNumber(progressText_, state_.lineNumber);
    host_.setCaption(progressText_);
    host_.repaintCaption();
}

namespace {

void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source) {
    outcome.status = RunStatus::Failed;
    outcome.reason = std::move(failure.reason);
    outcome.file = failure.file.empty() ? source : std::move(failure.file);
    outcome.detail = std::move(failure.detail);
}

RunOutcome convertSource(ConversionRun& run, const std::string& source) {
    RunOutcome outcome;
    try {
        SourceReader reader(source);
        std::string_view line;
        while (reader.nextLine(line)) run.takeLine(line);
    } catch (const SourceError& error) {
        markFailed(outcome, {error.reason, source, error.detail}, source);
    } catch (RunFailure& failure) {
        markFailed(outcome, std::move(failure), source);
    } catch (const std::bad_alloc&) {
        markFailed(outcome, {"out of memory reading", source, {}}, source);
    }
    if (!outcome.ok()) outcome.line = run.state().lineNumber;
    outcome.counts = run.counts();
    outcome.counts.linesRead = run.state().lineNumber;
    return outcome;
}

}  // namespace

RunOutcome runConversion(RunHost& host) {
    const std::string savedCaption = host.caption();
    const std::string source = host.sourcePath();
    if (source.empty() || !FileExists(source)) {
        host.browseForSource();
        RunOutcome outcome;
        outcome.status = RunStatus::Browsed;
        return outcome;
    }
    std::string appDir;
    try {
        appDir = host.programDirectory();
    } catch (RunFailure& failure) {
        RunOutcome outcome;
        markFailed(outcome, std::move(failure), {});
        return outcome;
    }
    ConversionRun run(std::move(appDir), host);
    run.state().savedCaption = savedCaption;
    RunOutcome outcome = convertSource(run, source);
    host.setCaption(savedCaption);
    return outcome;
}

}  // namespace quendra::conversion
