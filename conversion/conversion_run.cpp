#include "conversion/conversion_run.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "conversion/byte_search.h"
#include "conversion/file_exists.h"
#include "conversion/game_record.h"
#include "conversion/line_rules.h"
#include "conversion/run_writer.h"
#include "conversion/source_reader.h"

namespace quendra::conversion {

namespace {

constexpr std::int32_t kCounterMax = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view kProgressPrefix = "Processing line ";

// The steps taken on every line are inlined into the loop that reads the
// lines: at about fifteen bytes a line, a call per line is a measurable
// share of a run.
#if defined(__GNUC__)
#define QUENDRA_INLINE_PER_LINE __attribute__((always_inline)) inline
#define QUENDRA_NEVER_INLINE __attribute__((noinline))
#else
#define QUENDRA_INLINE_PER_LINE inline
#define QUENDRA_NEVER_INLINE
#endif

// How many lines the reading loop takes per call (see convertLines).
constexpr int kLinesPerBatch = 4096;

constexpr std::size_t kKeyRoom = 13;

// Writes "<key><number>=" at out (room for kKeyRoom bytes); returns its end.
// Cheat numbers are nearly always below 100, which skip the general case.
char* writeKey(char* out, char key, std::int32_t number) {
    *out++ = key;
    if (number >= 0 && number < 10) {
        *out++ = static_cast<char>('0' + number);
    } else if (number >= 10 && number < 100) {
        *out++ = static_cast<char>('0' + number / 10);
        *out++ = static_cast<char>('0' + number % 10);
    } else {
        out = std::to_chars(out, out + 11, number).ptr;
    }
    *out++ = '=';
    return out;
}

void appendNumber(std::string& out, std::int32_t number) {
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

}  // namespace

ConversionRun::ConversionRun(RecordWriter& writer, RunHost& host, const Interruption* interruption)
    : host_(host),
      interruption_(interruption),
      hostShowsProgress_(host.showsProgress()),
      writer_(&writer),
      progressText_(kProgressPrefix) {}

ConversionRun::~ConversionRun() = default;

void ConversionRun::takeLine(std::string_view rawLine) {
    takeLine(rawLine, containsQuestionMark(rawLine), findByte(rawLine.data(), rawLine.size(), '\n') != nullptr);
}

QUENDRA_INLINE_PER_LINE void ConversionRun::takeLine(std::string_view rawLine, bool holdsQuestionMark,
                                                     bool holdsLineFeed) {
    if (state_.lineNumber == kCounterMax) {
        throw RunFailure{"line count exceeds 2147483647", {}, {}};
    }
    ++state_.lineNumber;
    if (holdsLineFeed) [[unlikely]]
        noteLineFeeds(rawLine);
    std::string_view line = trimSpaces(rawLine);
    if (line.empty()) return;
    if (line == ".end") line = "#";
    switch (classifyLine(line)) {
        case LineKind::Header:
            headerStep(line);
            break;
        case LineKind::Title:
            titleStep(line, holdsQuestionMark);
            break;
        case LineKind::Code:
            codeStep(line, holdsQuestionMark);
            break;
        case LineKind::Ignored:
            break;
    }
}

void ConversionRun::headerStep(std::string_view line) {
    if (!state_.gameSerial.empty() && !state_.cheatLines.empty()) {
        writeRecord();
    } else {
        noteNotWritten();
    }
    const GameHeader header = parseGameHeader(line);
    // A line without a serial clears it, so what follows is never filed
    // under the previous game's serial.
    startGame(header.name, header.serial.value_or(std::string_view{}));
    noteGameStart(line);
}

// Everything gathered for a game starts afresh; the line count goes on.
void ConversionRun::startGame(std::string_view name, std::string_view serial) {
    state_.gameName.assign(name);
    state_.gameSerial.assign(serial);
    state_.cheatLines.clear();
    state_.cheatCount = 0;
    state_.awaitingFirstCode = true;
    state_.skipCheat = false;
    state_.cheatStart = 0;
    state_.countBeforeCheat = 0;
    state_.cheatHoldsQuestion = false;
}

void ConversionRun::writeRecord() {
    const RecordInfo info{regionOfSerial(state_.gameSerial), state_.lineNumber, state_.cheatCount,
                          counts_.cheatsDropped};
    record_.clear();
    composeGameRecord(record_, state_.gameSerial, state_.gameName, state_.cheatCount, state_.cheatLines.view());
    writer_->write(info, record_);
    ++counts_.recordsWritten[static_cast<std::size_t>(info.region)];
    counts_.cheatsKept += info.cheatCount;
}

QUENDRA_INLINE_PER_LINE void ConversionRun::titleStep(std::string_view line, bool holdsQuestionMark) {
    showProgress();
    if (state_.cheatCount == kCounterMax) {
        throw RunFailure{"cheat count exceeds 2147483647", {}, {}};
    }
    state_.cheatStart = state_.cheatLines.size();
    state_.countBeforeCheat = state_.cheatCount;
    state_.cheatLine = state_.lineNumber;
    ++state_.cheatCount;
    const std::string_view title = line.substr(1);
    TextBuffer& block = state_.cheatLines;
    char* const start = block.room(kLineEnd.size() + kKeyRoom + title.size() + kLineEnd.size());
    char* at = start;
    if (!block.empty()) {
        at = copyPiece(at, kLineEnd);
    } else if (gameLine_ == 0) [[unlikely]] {
        noteStrayCheats();
    }
    at = writeKey(at, 'd', state_.cheatCount);
    at = copyPiece(at, title);
    at = copyPiece(at, kLineEnd);
    block.grow(static_cast<std::size_t>(at - start));
    state_.awaitingFirstCode = true;
    state_.skipCheat = false;
    state_.cheatHoldsQuestion = holdsQuestionMark;
}

QUENDRA_INLINE_PER_LINE void ConversionRun::codeStep(std::string_view line, bool holdsQuestionMark) {
    if (state_.skipCheat) return;
    TextBuffer& block = state_.cheatLines;
    char* const start = block.room(kKeyRoom + line.size());
    char* at = start;
    if (state_.awaitingFirstCode) {
        // Codes before any title after an end line go nowhere (those before
        // the first header are noted by the reading loop).
        if (block.empty() && gameLine_ == 0) [[unlikely]]
            noteStrayCheats();
        state_.awaitingFirstCode = false;
        at = writeKey(at, 'c', state_.cheatCount);
    } else {
        *at++ = ',';
    }
    at = copyPiece(at, line);
    block.grow(static_cast<std::size_t>(at - start));
    if (holdsQuestionMark) state_.cheatHoldsQuestion = true;
    if (state_.cheatHoldsQuestion) dropCurrentCheat();
}

// Takes the current cheat back out of the block: the block and the count
// return to what they were before its title line (or, for codes ahead of
// the game's first title, to what the header step left).
void ConversionRun::dropCurrentCheat() {
    noteDrop();
    state_.skipCheat = true;
    state_.cheatLines.cutBack(state_.cheatStart);
    state_.cheatCount = state_.countBeforeCheat;
    ++counts_.cheatsDropped;
}

// The notes below run only on the rare paths (a line with an LF, a dropped
// cheat, a header, a cheat outside any game, the source's end), so that the
// lines that make up a record cost nothing more.

QUENDRA_NEVER_INLINE void ConversionRun::noteLineFeeds(std::string_view rawLine) {
    if (findings_.linesWithLoneLineFeeds++ == 0) firstLineFeedLine_ = state_.lineNumber;
    findings_.loneLineFeeds += std::count(rawLine.begin(), rawLine.end(), '\n');
}

QUENDRA_NEVER_INLINE void ConversionRun::noteDrop() {
    if (state_.cheatCount == state_.countBeforeCheat) {
        findings_.add(FindingKind::UntitledCodesDropped, state_.lineNumber,
                      [] { return std::string("codes before the first cheat title dropped: they hold \"?\""); });
        return;
    }
    findings_.add(FindingKind::CheatDropped, state_.cheatLine, [&] {
        // The block holds the cheat as "d<number>=<title>" and a line end
        // from its start on; a title holds no CR.
        const std::string_view cheat = state_.cheatLines.view().substr(state_.cheatStart);
        const std::size_t titleStart = cheat.find('=') + 1;
        const std::string_view title = cheat.substr(titleStart, cheat.find('\r', titleStart) - titleStart);
        std::string text = "cheat \"";
        text += title;
        text += "\" dropped: it holds \"?\"";
        return text;
    });
}

QUENDRA_NEVER_INLINE void ConversionRun::noteStrayCheats() {
    if (strayLine_ == 0) strayLine_ = state_.lineNumber;
}

void ConversionRun::takeLineBeforeAnyGame(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed) {
    takeLine(rawLine, holdsQuestionMark, holdsLineFeed);
    const std::string_view line = trimSpaces(rawLine);
    if (gameLine_ != 0 || line.empty()) return;
    const LineKind kind = classifyLine(line);
    if (kind == LineKind::Title || kind == LineKind::Code) noteStrayCheats();
}

void ConversionRun::noteGameStart(std::string_view header) {
    // A lone "#", as ".end" becomes, ends a game and opens none.
    const bool opensGame = header.size() > 1;
    if (opensGame) {
        endLine_ = 0;
    } else if (gameLine_ != 0) {
        endLine_ = state_.lineNumber;
    }
    gameLine_ = opensGame ? state_.lineNumber : 0;
    strayLine_ = 0;
    droppedBeforeGame_ = counts_.cheatsDropped;
    sawGameHeader_ = sawGameHeader_ || opensGame;
}

std::string ConversionRun::gameNamed(std::string_view why) const {
    std::string text = "game \"";
    text += state_.gameName;
    text += "\" not written: ";
    text += why;
    return text;
}

QUENDRA_NEVER_INLINE void ConversionRun::noteNotWritten() {
    if (gameLine_ == 0) {
        if (strayLine_ == 0) return;
        findings_.add(FindingKind::OutsideAnyGame, strayLine_, [&] {
            if (endLine_ == 0) return std::string("cheats or codes before the first game header go nowhere");
            return "cheats or codes after the end of a game (line " + std::to_string(endLine_) + ") go nowhere";
        });
        return;
    }
    if (state_.gameSerial.empty()) {
        findings_.add(FindingKind::GameWithoutSerial, gameLine_,
                      [&] { return gameNamed("its header has no serial (#name#serial#)"); });
        return;
    }
    const std::int64_t dropped = counts_.cheatsDropped - droppedBeforeGame_;
    if (dropped == 0) {
        findings_.add(FindingKind::GameWithoutCheats, gameLine_, [&] { return gameNamed("it has no cheats"); });
        return;
    }
    findings_.add(FindingKind::GameCheatsAllDropped, gameLine_, [&] {
        return gameNamed(dropped == 1
                             ? "its one cheat was dropped for holding \"?\""
                             : "all its " + std::to_string(dropped) + " cheats were dropped for holding \"?\"");
    });
}

void ConversionRun::finishSource() {
    if (gameLine_ != 0 && !state_.gameSerial.empty() && !state_.cheatLines.empty()) {
        findings_.add(FindingKind::LastGameUnended, gameLine_,
                      [&] { return gameNamed("the source ends without \".end\" or another game header after it"); });
    } else {
        noteNotWritten();
    }
    // So that the next header of a source fed on does not note the same again.
    noteGameStart("#");
    findings_.sortByLine();
    if (!sawGameHeader_) {
        findings_.addAboutWholeSource(
            FindingKind::NoGameHeader, 0,
            "no game header (#name#serial#) found: nothing in it looks like a [vell] database");
    }
    if (findings_.loneLineFeeds != 0) {
        const std::int64_t feeds = findings_.loneLineFeeds;
        std::string text = std::to_string(feeds) +
                           (feeds == 1 ? " line feed (LF) follows" : " line feeds (LF) follow") +
                           " no carriage return (CR), ";
        if (state_.lineNumber == 1) {
            text += "so the whole file was read as 1 line";
        } else {
            const std::int64_t lines = findings_.linesWithLoneLineFeeds;
            text += "so " + std::string(feeds == 1 ? "it stays" : "they stay") + " inside the text of " +
                    std::to_string(lines) + (lines == 1 ? " line" : " lines");
        }
        text += ": lines end only at CR LF or CR; save the file with CR LF line ends";
        findings_.addAboutWholeSource(FindingKind::LoneLineFeeds, firstLineFeedLine_, std::move(text));
    }
}

void ConversionRun::showProgress() {
    if (!hostShowsProgress_ || !host_.paintsProgressNow()) return;
    progressText_.resize(kProgressPrefix.size());
    appendNumber(progressText_, state_.lineNumber);
    host_.setCaption(progressText_);
    host_.repaintCaption();
}

namespace {

void markFailed(RunOutcome& outcome, RunFailure failure, const std::string& source) {
    outcome.status = failure.interrupted ? RunStatus::Interrupted : RunStatus::Failed;
    outcome.reason = std::move(failure.reason);
    outcome.file = failure.file.empty() && !failure.interrupted ? source : std::move(failure.file);
    outcome.detail = std::move(failure.detail);
}

void markLateFailure(RunOutcome& outcome, LateWriteFailure late, const std::string& source, ConversionRun& run) {
    markFailed(outcome, std::move(late.failure), source);
    outcome.line = late.line;
    outcome.counts = late.counts;
    outcome.findings = run.takeFindings();
}

// The parse stopped at a failure of its own: the records handed over
// before it are still written, and a failure among them comes first.
void finishWritesAfter(ConversionRun& run, std::optional<RunFailure> failure, RunOutcome& outcome,
                       const std::string& source) {
    try {
        run.finishWrites();
    } catch (LateWriteFailure& late) {
        markLateFailure(outcome, std::move(late), source, run);
        return;
    }
    if (failure) {
        markFailed(outcome, std::move(*failure), source);
        outcome.line = run.state().lineNumber;
    }
    outcome.counts = run.counts();
    outcome.counts.linesRead = run.state().lineNumber;
    outcome.findings = run.takeFindings();
}

RunOutcome convertSource(ConversionRun& run, const std::string& source) {
    std::unique_ptr<SourceReader> reader;
    try {
        reader = std::make_unique<SourceReader>(source);
    } catch (const SourceError& error) {
        RunOutcome outcome;
        markFailed(outcome, {error.reason, source, error.detail}, source);
        return outcome;
    }
    return convertLines(run, *reader, source);
}

}  // namespace

RunOutcome convertLines(ConversionRun& run, SourceReader& reader, const std::string& sourceName) {
    RunOutcome outcome;
    std::optional<RunFailure> failure;
    try {
        // The lines are taken in batches, one call each. A WebAssembly engine
        // moves a function to its optimised code only when the function is
        // next called: a single loop over the whole source would run in its
        // first, unoptimised translation to the end. (A call per few
        // thousand lines costs native code nothing measurable.) The run and
        // the reader come in as arguments rather than captured by reference,
        // so that the loop keeps them in registers.
        auto takeBatch = [](ConversionRun& batchRun, SourceReader& batchReader) QUENDRA_NEVER_INLINE {
            RawLine line;
            for (int taken = 0; taken < kLinesPerBatch; ++taken) {
                if (!batchReader.nextLine(line)) return false;
                batchRun.takeLine(line.text, line.holdsQuestionMark, line.holdsLineFeed);
            }
            return true;
        };
        // Until the first game header, every cheat or code line is looked
        // at: it goes nowhere.
        // A request to stop is looked at between batches; the writer looks
        // at it before each record.
        RawLine line;
        bool linesLeft = true;
        std::int64_t taken = 0;
        run.stopIfInterrupted();
        while (!run.sawGameHeader_ && (linesLeft = reader.nextLine(line))) {
            if (taken == 0 && line.text.starts_with(kUtf8ByteOrderMark)) {
                line.text.remove_prefix(kUtf8ByteOrderMark.size());
            }
            if (++taken % kLinesPerBatch == 0) run.stopIfInterrupted();
            run.takeLineBeforeAnyGame(line.text, line.holdsQuestionMark, line.holdsLineFeed);
        }
        if (linesLeft) {
            while (takeBatch(run, reader)) run.stopIfInterrupted();
        }
        run.finishSource();
    } catch (const SourceError& error) {
        failure = RunFailure{error.reason, sourceName, error.detail};
    } catch (RunFailure& thrown) {
        failure = std::move(thrown);
    } catch (LateWriteFailure& late) {
        markLateFailure(outcome, std::move(late), sourceName, run);
        return outcome;
    } catch (const std::bad_alloc&) {
        failure = RunFailure{"out of memory reading", sourceName, {}};
    }
    finishWritesAfter(run, std::move(failure), outcome, sourceName);
    return outcome;
}

namespace {

// The records go to the region files in folder, on a thread of their own
// when asked for and built in.
RunOutcome convertInto(const std::string& folder, RunHost& host, const RunOptions& options, const std::string& source) {
    RunOutcome outcome;
    if (auto problem = appendingProblem(folder)) {
        markFailed(outcome, std::move(*problem), source);
    } else {
        RunWriter writer(folder, options.writerThread && kWriterThreadBuiltIn, options.interruption);
        ConversionRun run(writer.writer(), host, options.interruption);
        outcome = convertSource(run, source);
    }
    outcome.regionFolder = folder;
    return outcome;
}

}  // namespace

RunOutcome convertSourceWith(const std::string& path, RecordWriter& writer, RunHost& host) {
    ConversionRun run(writer, host);
    return convertSource(run, path);
}

RunOutcome runConversion(RunHost& host, const RunOptions& options) {
    const std::string savedCaption = host.caption();
    const std::string source = host.sourcePath();
    if (source.empty() || !FileExists(source)) {
        host.browseForSource();
        RunOutcome outcome;
        outcome.status = RunStatus::Browsed;
        return outcome;
    }
    std::string folder;
    try {
        folder = host.regionFolder();
    } catch (RunFailure& failure) {
        RunOutcome outcome;
        markFailed(outcome, std::move(failure), {});
        return outcome;
    }
    RunOutcome outcome = convertInto(folder, host, options, source);
    host.setCaption(savedCaption);
    return outcome;
}

}  // namespace quendra::conversion
