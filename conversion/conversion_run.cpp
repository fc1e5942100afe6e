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

// Whether the block's last item is a title: after a title the block ends
// with a line end, after a code with the code (which holds no CR).
bool endsWithLineEnd(std::string_view block) {
    return block.ends_with(kLineEnd);
}

// The title of the "d<number>=<title>" line that text starts with (after
// the line end before it, if any); a title holds no CR.
std::string_view titleOfLine(std::string_view text) {
    const std::size_t titleStart = text.find('=') + 1;
    return text.substr(titleStart, text.find('\r', titleStart) - titleStart);
}

// The title of the block's last line, which is a title line.
std::string_view lastTitleIn(std::string_view block) {
    block.remove_suffix(kLineEnd.size());
    const std::size_t lineStart = block.rfind(kLineEnd);
    return titleOfLine(block.substr(lineStart == std::string_view::npos ? 0 : lineStart));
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
    takeTrimmedLine(trimSpaces(rawLine), holdsQuestionMark);
    // Counted after the line, whose own findings stand where it begins.
    if (holdsLineFeed) [[unlikely]]
        noteLineFeeds(rawLine);
}

QUENDRA_INLINE_PER_LINE void ConversionRun::takeTrimmedLine(std::string_view line, bool holdsQuestionMark) {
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
    noteCheatsAtGameEnd();
    const bool written = !state_.gameSerial.empty() && !state_.cheatLines.empty();
    if (written) writeRecord();
    gameFindings_.endGame(written, written ? std::nullopt : whyNotWritten());
    if (!written) noteStretchOutsideAnyGame();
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
    TextBuffer& block = state_.cheatLines;
    // The cheat before this one has ended: a codeless one (its title the
    // block's last line) leaves an empty line before this title.
    if (codelessCheat_) [[unlikely]]
        noteCodelessCheat();
    if ((state_.awaitingFirstCode || state_.skipCheat) && endsWithLineEnd(block.view())) [[unlikely]]
        holdCodelessCheat();
    state_.cheatStart = block.size();
    state_.countBeforeCheat = state_.cheatCount;
    state_.lineBeforeCheat = state_.cheatLine;
    state_.cheatLine = editorLine();
    ++state_.cheatCount;
    const std::string_view title = line.substr(1);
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
    state_.cheatLine = state_.lineBeforeCheat;
}

// The notes below run only on the rare paths (a line with an LF, a dropped
// cheat, a cheat without codes, a header, a cheat outside any game, the
// source's end), so that the lines that make up a record cost nothing more.

std::int64_t ConversionRun::editorLine() const {
    return state_.lineNumber + lineFeedsBefore_;
}

QUENDRA_NEVER_INLINE void ConversionRun::noteLineFeeds(std::string_view rawLine) {
    if (findings_.linesWithLoneLineFeeds++ == 0) firstLineFeedLine_ = editorLine();
    const auto feeds = std::count(rawLine.begin(), rawLine.end(), '\n');
    findings_.loneLineFeeds += feeds;
    lineFeedsBefore_ += feeds;
}

// A cheat dropped outside any game is not named: the stretch it stands in
// is, and nothing of it would have been written anyway.
QUENDRA_NEVER_INLINE void ConversionRun::noteDrop() {
    if (gameLine_ == 0) return;
    const bool untitled = state_.cheatCount == state_.countBeforeCheat;
    if (untitled) {
        holdGameFinding(FindingKind::UntitledCodesDropped, editorLine(), false,
                        [] { return std::string("codes before the first cheat title dropped: they hold \"?\""); });
        return;
    }
    ++counts_.cheatsDropped;
    holdGameFinding(FindingKind::CheatDropped, state_.cheatLine, false, [&] {
        return "cheat " + quotedText(titleOfLine(state_.cheatLines.view().substr(state_.cheatStart))) +
               " dropped: it holds \"?\"";
    });
}

template <typename MakeText>
void ConversionRun::holdGameFinding(FindingKind kind, std::int64_t line, bool aboutTheRecord, MakeText&& text) {
    gameFindings_.note({kind, line, findings_.wantsText() ? text() : std::string()}, aboutTheRecord);
}

// The block's last line is the title of a cheat without codes that the
// current title follows: its record will hold an empty line after it. That
// holds once the current cheat is kept (dropping it takes the empty line
// away with it).
QUENDRA_NEVER_INLINE void ConversionRun::holdCodelessCheat() {
    if (gameLine_ == 0) return;
    const std::string_view title = lastTitleIn(state_.cheatLines.view());
    std::string text = "cheat " + quotedText(title) + " has no codes";
    if (title.find('?') != std::string_view::npos) text += " (so its \"?\" dropped nothing)";
    text += ": its record holds an empty line after its title, where readers that end a section at an empty "
            "line stop before the cheats that follow";
    codelessCheat_ = Finding{FindingKind::CodelessCheat, state_.cheatLine, std::move(text)};
}

void ConversionRun::noteCodelessCheat() {
    if (!state_.skipCheat) gameFindings_.note(std::move(*codelessCheat_), true);
    codelessCheat_.reset();
}

// At the game's end: a cheat without codes waiting for the one after it,
// and a last cheat whose title holds "?" but that has no codes, so that
// nothing dropped it.
void ConversionRun::noteCheatsAtGameEnd() {
    if (codelessCheat_) noteCodelessCheat();
    if (gameLine_ == 0 || !(state_.awaitingFirstCode || state_.skipCheat)) return;
    if (!endsWithLineEnd(state_.cheatLines.view())) return;
    const std::string_view title = lastTitleIn(state_.cheatLines.view());
    if (title.find('?') == std::string_view::npos) return;
    holdGameFinding(FindingKind::QuestionTitleKept, state_.cheatLine, true, [&] {
        return "cheat " + quotedText(title) + " kept although its title holds \"?\": it has no codes, so the \"?\" "
               "dropped nothing";
    });
}

QUENDRA_NEVER_INLINE void ConversionRun::noteStrayCheats() {
    if (strayLine_ == 0) strayLine_ = editorLine();
}

void ConversionRun::takeLineBeforeAnyGame(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed) {
    const std::int64_t lineStart = editorLine() + 1;
    takeLine(rawLine, holdsQuestionMark, holdsLineFeed);
    const std::string_view line = trimSpaces(rawLine);
    if (gameLine_ != 0 || line.empty()) return;
    const LineKind kind = classifyLine(line);
    if ((kind == LineKind::Title || kind == LineKind::Code) && strayLine_ == 0) strayLine_ = lineStart;
}

void ConversionRun::noteGameStart(std::string_view header) {
    // A lone "#", as ".end" becomes, ends a game and opens none.
    const bool opensGame = header.size() > 1;
    if (opensGame) {
        endLine_ = 0;
    } else if (gameLine_ != 0) {
        endLine_ = editorLine();
    }
    gameLine_ = opensGame ? editorLine() : 0;
    strayLine_ = 0;
    droppedBeforeGame_ = counts_.cheatsDropped;
    sawGameHeader_ = sawGameHeader_ || opensGame;
}

std::string ConversionRun::gameNamed(std::string_view why) const {
    return "game " + quotedText(state_.gameName) + " not written: " + std::string(why);
}

// Why the game that ends now is not written; nothing outside any game.
std::optional<Finding> ConversionRun::whyNotWritten() const {
    if (gameLine_ == 0) return std::nullopt;
    if (state_.gameSerial.empty()) {
        return Finding{FindingKind::GameWithoutSerial, gameLine_,
                       gameNamed("its header has no serial (#name#serial#)")};
    }
    const std::int64_t dropped = counts_.cheatsDropped - droppedBeforeGame_;
    if (dropped == 0) return Finding{FindingKind::GameWithoutCheats, gameLine_, gameNamed("it has no cheats")};
    return Finding{FindingKind::GameCheatsAllDropped, gameLine_,
                   gameNamed(dropped == 1 ? "its one cheat was dropped for holding \"?\""
                                          : "all its " + std::to_string(dropped) +
                                                " cheats were dropped for holding \"?\"")};
}

void ConversionRun::noteStretchOutsideAnyGame() {
    if (gameLine_ != 0 || strayLine_ == 0) return;
    findings_.add(FindingKind::OutsideAnyGame, strayLine_, [&] {
        if (endLine_ == 0) return std::string("cheats or codes before the first game header go nowhere");
        return "cheats or codes after the end of a game (line " + std::to_string(endLine_) + ") go nowhere";
    });
}

void ConversionRun::finishSource() {
    noteCheatsAtGameEnd();
    if (gameLine_ != 0 && !state_.gameSerial.empty() && !state_.cheatLines.empty()) {
        gameFindings_.endGame(false, Finding{FindingKind::LastGameUnended, gameLine_,
                                             gameNamed("the source ends without \".end\" or another game "
                                                       "header after it")});
    } else {
        gameFindings_.endGame(false, whyNotWritten());
        noteStretchOutsideAnyGame();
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

RunOutcome convertSourceWith(const std::string& path, RecordWriter& writer, RunHost& host,
                             Findings::Stream findingsStream) {
    ConversionRun run(writer, host);
    if (findingsStream) run.streamFindingsTo(std::move(findingsStream));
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
