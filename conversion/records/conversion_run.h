#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/findings/findings.h"
#include "conversion/findings/sections_seen.h"
#include "conversion/findings/game_findings.h"
#include "conversion/interruption.h"
#include "conversion/progress_rate.h"
#include "conversion/writing/record_writer.h"
#include "conversion/run_failure.h"
#include "conversion/run_options.h"
#include "conversion/run_outcome.h"
#include "conversion/reading/text_buffer.h"

namespace quendra::conversion {

class SourceReader;

// The state of one conversion run. Every run starts from these values.
struct RunState {
    std::int32_t lineNumber = 0;
    std::string gameName;
    std::string gameSerial;
    TextBuffer cheatLines;  // the cheat block of the game being gathered
    std::int32_t cheatCount = 0;
    bool awaitingFirstCode = false;
    bool skipCheat = false;

    // The current cheat, so that dropping it restores the block exactly:
    // the block's length and count before its title line was taken, and
    // whether its own title or codes hold a "?".
    std::size_t cheatStart = 0;
    std::int32_t countBeforeCheat = 0;
    bool cheatHoldsQuestion = false;
    // The line of the current cheat's title as editors count lines, and the
    // same for the cheat before it, which is current again when it is dropped.
    std::int64_t cheatLine = 0;
    std::int64_t lineBeforeCheat = 0;
};

// The line-by-line part of a run: takes the source's raw lines in order and
// hands a record to its writer at every game header line. It tells its
// progress, looks at an interruption and streams its findings as the
// options say (the writer thread is the caller's to choose).
class ConversionRun {
public:
    // Hands the records to writer, which must outlive the run.
    explicit ConversionRun(RecordWriter& writer, const RunOptions& options = {});
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Up to count lines of reader, each as takeLine takes it; false once
    // the source has ended. The step per line is inlined here.
    bool takeLines(SourceReader& reader, int count);
    // One raw source line, without its line end, with whether it holds a
    // "?" and an LF (found as the line's end was). Throws RunFailure, or
    // LateWriteFailure when the writer reports an earlier record's failure.
    void takeLine(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed);
    // The same, finding both itself.
    void takeLine(std::string_view rawLine);
    // The same, for the lines before the first game header: also notes a
    // cheat or code line there, which goes nowhere. Costs more per line.
    void takeLineBeforeAnyGame(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed);
    bool sawGameHeader() const { return sawGameHeader_; }
    // The source's first line, its bytes as they stand: a UTF-16 source
    // shows there, by its byte order mark or its zero bytes.
    void noteFirstLine(std::string_view rawLine);

    // After the source's last line: notes what its end leaves out (the game
    // still open, a source without game headers, lone LFs) and tells the
    // last progress.
    void finishSource();
    // Returns once every record handed over is written; throws
    // LateWriteFailure when one of them failed.
    void finishWrites() { writer_->finish(); }
    // Throws an interrupted RunFailure when the run was asked to stop.
    void stopIfInterrupted() const { conversion::stopIfInterrupted(interruption_); }

    const RunState& state() const { return state_; }
    const RunCounts& counts() const { return counts_; }
    const Findings& findings() const { return findings_; }
    Findings takeFindings() { return std::move(findings_); }

private:
    void takeLineInline(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed);
    void takeTrimmedLine(std::string_view line, bool holdsQuestionMark);
    void headerStep(std::string_view line);
    void startGame(std::string_view name, std::string_view serial);
    void titleStep(std::string_view line, bool holdsQuestionMark);
    void codeStep(std::string_view line, bool holdsQuestionMark);
    // Writes the game's record; a finding when another record of the run
    // took its section already.
    std::optional<Finding> writeRecord();
    std::optional<Finding> noteSection(Region region);
    void dropCurrentCheat();
    void noteTitleForProgress();
    void tellProgress();
    void tellLastProgress();

    // The findings, noted on the slow paths only (run_notes.cpp). Their
    // lines are counted as editors count them: the run's count plus the lone
    // LFs before.
    std::int64_t editorLine() const;
    void noteLineFeeds(std::string_view rawLine);
    void noteDrop();
    template <typename MakeText>
    void holdGameFinding(FindingKind kind, std::int64_t line, bool aboutTheRecord, MakeText&& text);
    void holdCodelessCheat();
    void noteCodelessCheat();
    void noteCheatsAtGameEnd();
    void noteStrayCheats();
    void noteGameStart(std::string_view header);
    std::optional<Finding> whyNotWritten() const;
    void noteStretchOutsideAnyGame();
    void noteSourceEnd();
    std::string gameNamed(std::string_view why) const;

    RunState state_;
    RunCounts counts_;
    Findings findings_;
    GameFindings gameFindings_{findings_};
    // A cheat without codes that the current cheat follows: named once the
    // current one is kept.
    std::optional<Finding> codelessCheat_;
    std::int64_t lineFeedsBefore_ = 0;    // lone LFs in the lines before the current one
    std::int64_t gameLine_ = 0;           // the open game's header line; 0: no game is open
    std::int64_t endLine_ = 0;            // the line that ended the last game without opening one
    std::int64_t strayLine_ = 0;          // the first cheat or code line outside any game, since the last header
    std::int64_t droppedBeforeGame_ = 0;  // counts_.cheatsDropped when the open game began
    std::int64_t firstLineFeedLine_ = 0;
    bool sawGameHeader_ = false;
    // The section names written so far, for naming a second record under one.
    SectionsSeen sectionsSeen_;
    // Why the source looks like UTF-16 ("it starts with a UTF-16 byte order
    // mark"), or nullptr.
    const char* utf16Sign_ = nullptr;

    RecordWriter* writer_;
    const Interruption* interruption_;
    RunLimits limits_;
    std::string record_;  // reused for every record

    // Progress: the title lines left until the clock is read again, the
    // last title line and the last line told.
    std::function<void(std::int32_t)> tellLine_;
    ProgressRate progressRate_;
    std::int32_t titlesPerClockCheck_ = 1;
    std::int32_t titlesUntilClockCheck_ = 1;
    std::int32_t lastTitleLine_ = 0;
    std::int32_t lastToldLine_ = 0;
};

}  // namespace quendra::conversion
