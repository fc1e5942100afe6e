// What a run notes for its findings: only on the rare paths (a line with
// an LF, a dropped cheat, a cheat without codes, a header, a cheat outside
// any game, the source's end), so that the lines that make up a record
// cost nothing more.

#include <algorithm>
#include <utility>

#include "conversion/records/cheat_block.h"
#include "conversion/records/conversion_run.h"
#include "conversion/inlining.h"
#include "conversion/replacing/section_reader.h"

namespace quendra::conversion {

QUENDRA_NEVER_INLINE void ConversionRun::noteFirstLine(std::string_view rawLine) {
    if (rawLine.starts_with("\xFF\xFE") || rawLine.starts_with("\xFE\xFF")) {
        utf16Sign_ = "it starts with a UTF-16 byte order mark";
    } else if (rawLine.find('\0') != std::string_view::npos) {
        utf16Sign_ = "its first line holds zero bytes";
    }
}

// Readers of a region file (the key store among them) find the first of
// two sections of one name only: the second record is written as it is,
// and named.
std::optional<Finding> ConversionRun::noteSection(Region region) {
    const std::string_view sectionLine = recordSectionLine(record_);
    const std::uint64_t key = sectionKeyHash(sectionLine) * kRegionCount + static_cast<std::uint64_t>(region);
    const std::optional<std::int64_t> first = sectionsSeen_.firstLineOf(key, gameLine_);
    if (!first) return std::nullopt;
    return Finding{FindingKind::SectionTaken, gameLine_,
                   "game " + quotedText(state_.gameName) + " is written under " + escapedText(sectionLine) +
                       ", as is the game at line " + std::to_string(*first) + " in " +
                       std::string(regionInfo(region).fileName) +
                       ": readers find only the first of the two; give one of them another serial"};
}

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
    text +=
        ": its record holds an empty line after its title, where readers that end a section at an empty "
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
        return "cheat " + quotedText(title) +
               " kept although its title holds \"?\": it has no codes, so the \"?\" "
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
    return Finding{
        FindingKind::GameCheatsAllDropped, gameLine_,
        gameNamed(dropped == 1 ? "its one cheat was dropped for holding \"?\""
                               : "all its " + std::to_string(dropped) + " cheats were dropped for holding \"?\"")};
}

void ConversionRun::noteStretchOutsideAnyGame() {
    if (gameLine_ != 0 || strayLine_ == 0) return;
    findings_.add(FindingKind::OutsideAnyGame, strayLine_, [&] {
        if (endLine_ == 0) return std::string("cheats or codes before the first game header go nowhere");
        return "cheats or codes after the end of a game (line " + std::to_string(endLine_) + ") go nowhere";
    });
}

void ConversionRun::noteSourceEnd() {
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
    if (utf16Sign_ != nullptr) {
        // Said instead of "no game header" and of advice on its line ends,
        // which are UTF-16 too: no other advice would help.
        findings_.addAboutWholeSource(FindingKind::Utf16Source, 0,
                                      std::string("the source is UTF-16 text (") + utf16Sign_ +
                                          "), which the converter cannot read: save it as UTF-8 or ANSI "
                                          "(Windows-1252), then convert it again");
        return;
    }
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

}  // namespace quendra::conversion
