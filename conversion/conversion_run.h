#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/findings.h"
#include "conversion/game_findings.h"
#include "conversion/interruption.h"
#include "conversion/record_writer.h"
#include "conversion/run_failure.h"
#include "conversion/run_host.h"
#include "conversion/run_outcome.h"
#include "conversion/text_buffer.h"

namespace quendra::conversion {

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

class SourceReader;

// The line-by-line part of a run: takes the source's raw lines in order and
// hands a record to its writer at every game header line.
class ConversionRun {
public:
    // Hands the records to writer, which must outlive the run. With an
    // interruption, the reading stops soon after it is requested.
    ConversionRun(RecordWriter& writer, RunHost& host, const Interruption* interruption = nullptr);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // One raw source line, without its line end. Throws RunFailure, or
    // LateWriteFailure when the writer reports an earlier record's failure.
    void takeLine(std::string_view rawLine);
    // After the source's last line: notes what its end leaves out (the game
    // still open, a source without game headers, lone LFs).
    void finishSource();
    // Returns once every record handed over is written; throws
    // LateWriteFailure when one of them failed.
    void finishWrites() { writer_->finish(); }
    // Hands every finding to stream as it is made (see Findings::streamTo).
    void streamFindingsTo(Findings::Stream stream) { findings_.streamTo(std::move(stream)); }
    // Throws an interrupted RunFailure when the run was asked to stop.
    void stopIfInterrupted() const {
        if (interruption_ != nullptr && interruption_->requested()) throw interruptedRun();
    }

    const RunState& state() const { return state_; }
    // Writable so that tests can start from counters near their limits.
    RunState& state() { return state_; }
    const RunCounts& counts() const { return counts_; }
    const Findings& findings() const { return findings_; }
    Findings takeFindings() { return std::move(findings_); }

private:
    // The reading loop hands each line over with whether it holds a "?",
    // found as the line's end was; this step is inlined into that loop.
    friend RunOutcome convertLines(ConversionRun& run, SourceReader& reader, const std::string& sourceName);
    void takeLine(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed);
    // The same, for the lines before the first game header: also notes a
    // cheat or code line there, which goes nowhere.
    void takeLineBeforeAnyGame(std::string_view rawLine, bool holdsQuestionMark, bool holdsLineFeed);
    void takeTrimmedLine(std::string_view line, bool holdsQuestionMark);

    void headerStep(std::string_view line);
    void startGame(std::string_view name, std::string_view serial);
    void titleStep(std::string_view line, bool holdsQuestionMark);
    void codeStep(std::string_view line, bool holdsQuestionMark);
    void writeRecord();
    void dropCurrentCheat();
    void showProgress();

    // The findings, noted on the slow paths only. Their lines are counted as
    // editors count them: the run's count plus the lone LFs before.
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
    RunHost& host_;
    const Interruption* interruption_;
    bool hostShowsProgress_;
    RecordWriter* writer_;
    std::string record_;  // reused for every record
    std::string progressText_;
};

// Whether records can be written on a thread of their own beside the
// parsing (builds without threads, such as the web page's, write in turn).
#ifdef QUENDRA_WRITER_THREAD
inline constexpr bool kWriterThreadBuiltIn = true;
#else
inline constexpr bool kWriterThreadBuiltIn = false;
#endif

struct RunOptions {
    // Write the records on a second thread while the next game is parsed.
    // Output, failure rules and outcome are the same either way. Ignored
    // when kWriterThreadBuiltIn is false.
    bool writerThread = kWriterThreadBuiltIn;
    // Set from outside (a signal handler) to stop the run between two
    // records; the outcome is then Interrupted.
    const Interruption* interruption = nullptr;
};

// Feeds every line of reader to run, then waits for the writes, and turns
// what went wrong into a Failed outcome naming sourceName.
RunOutcome convertLines(ConversionRun& run, SourceReader& reader, const std::string& sourceName);

// Converts the source file at path to its end, handing the records to
// writer (which may keep them anywhere, or only look at them) and, when
// given, every finding to findingsStream as it is made. The outcome's
// regionFolder stays empty.
RunOutcome convertSourceWith(const std::string& path, RecordWriter& writer, RunHost& host,
                             Findings::Stream findingsStream = {});

// The whole run behind the convert button: reads the host's path box,
// browses instead when it names no usable source, converts the source to
// its end and always gives the label its caption back. A region folder or
// region file that cannot take records fails the run before anything is
// written.
RunOutcome runConversion(RunHost& host, const RunOptions& options = {});

}  // namespace quendra::conversion
