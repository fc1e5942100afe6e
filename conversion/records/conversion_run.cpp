#include "conversion/records/conversion_run.h"

#include <charconv>
#include <iterator>
#include <utility>

#include "conversion/reading/byte_search.h"
#include "conversion/records/cheat_block.h"
#include "conversion/records/game_record.h"
#include "conversion/inlining.h"
#include "conversion/reading/line_rules.h"
#include "conversion/reading/source_reader.h"

namespace quendra::conversion {

namespace {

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

// Progress reads the clock every this many title lines: a few hundred title
// lines are read in well under a millisecond. In WebAssembly each reading
// is a call out to JavaScript (about 9,600 of them on a 100 MiB source at
// 256), so there the clock is read an eighth as often: 2,048 title lines
// still take well under a millisecond.
#if defined(__EMSCRIPTEN__)
constexpr std::int32_t kTitlesPerClockCheck = 2048;
#else
constexpr std::int32_t kTitlesPerClockCheck = 256;
#endif

}  // namespace

ConversionRun::ConversionRun(RecordWriter& writer, const RunOptions& options)
    : writer_(&writer),
      interruption_(options.interruption),
      limits_(options.limits),
      tellLine_(options.progress.reached),
      progressRate_(options.progress.interval, options.progress.clock),
      titlesPerClockCheck_(options.progress.interval.count() > 0 ? kTitlesPerClockCheck : 1) {
    if (options.findingsStream) findings_.streamTo(options.findingsStream);
}

ConversionRun::~ConversionRun() = default;

void ConversionRun::takeLine(std::string_view rawLine) {
    takeLine(rawLine, containsQuestionMark(rawLine), findByte(rawLine.data(), rawLine.size(), '\n') != nullptr);
}

QUENDRA_NEVER_INLINE bool ConversionRun::takeLines(SourceReader& reader, int count) {
    RawLine line;
    for (int taken = 0; taken < count; ++taken) {
        if (!reader.nextLine(line)) return false;
        takeLineInline(line.text, line.holdsQuestionMark, line.holdsLineFeed);
    }
    return true;
}

void ConversionRun::takeLine(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed) {
    takeLineInline(rawLine, holdsQuestionMark, holdsLineFeed);
}

QUENDRA_INLINE_PER_LINE void ConversionRun::takeLineInline(std::string_view rawLine, bool holdsQuestionMark,
                                                           bool holdsLineFeed) {
    if (state_.lineNumber == limits_.lines) [[unlikely]] {
        throw RunFailure{"line count exceeds " + std::to_string(limits_.lines), {}, {}};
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
    std::optional<Finding> gameFinding = written ? writeRecord() : whyNotWritten();
    gameFindings_.endGame(written, std::move(gameFinding));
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

std::optional<Finding> ConversionRun::writeRecord() {
    const RecordInfo info{regionOfSerial(state_.gameSerial), state_.lineNumber, state_.cheatCount,
                          counts_.cheatsDropped};
    record_.clear();
    composeGameRecord(record_, state_.gameSerial, state_.gameName, state_.cheatCount, state_.cheatLines.view());
    std::optional<Finding> sectionTaken = noteSection(info.region);
    writer_->write(info, record_);
    ++counts_.recordsWritten[static_cast<std::size_t>(info.region)];
    counts_.cheatsKept += info.cheatCount;
    return sectionTaken;
}

QUENDRA_INLINE_PER_LINE void ConversionRun::titleStep(std::string_view line, bool holdsQuestionMark) {
    noteTitleForProgress();
    if (state_.cheatCount == limits_.cheats) [[unlikely]] {
        throw RunFailure{"cheat count exceeds " + std::to_string(limits_.cheats), {}, {}};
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

// The first title line is told at once; then the clock is read every few
// hundred title lines, and a line is told when the interval has passed.
QUENDRA_INLINE_PER_LINE void ConversionRun::noteTitleForProgress() {
    if (!tellLine_) return;
    lastTitleLine_ = state_.lineNumber;
    if (--titlesUntilClockCheck_ == 0) [[unlikely]]
        tellProgress();
}

QUENDRA_NEVER_INLINE void ConversionRun::tellProgress() {
    titlesUntilClockCheck_ = titlesPerClockCheck_;
    if (!progressRate_.takeTurn()) return;
    lastToldLine_ = lastTitleLine_;
    tellLine_(lastToldLine_);
}

// The last title line is always told, so that the count shown last is the
// source's own.
void ConversionRun::tellLastProgress() {
    if (!tellLine_ || lastTitleLine_ == lastToldLine_) return;
    lastToldLine_ = lastTitleLine_;
    tellLine_(lastToldLine_);
}

void ConversionRun::finishSource() {
    noteSourceEnd();
    tellLastProgress();
}

}  // namespace quendra::conversion
