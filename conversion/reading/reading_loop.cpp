#include "conversion/reading/reading_loop.h"

#include <new>
#include <optional>
#include <utility>

#include "conversion/reading/line_rules.h"

namespace quendra::conversion {

namespace {

// How many lines the reading loop takes per call (see convertLines).
constexpr int kLinesPerBatch = 4096;

// ConversionRun::takeLines, called through a pointer that no optimiser can
// see through. WebAssembly's optimiser (Binaryen) inlines every function
// that has one caller, whatever the compiler was told: takeLines would be
// folded back into convertLines, one call for the whole source again.
bool (ConversionRun::*volatile takeLinesBatch)(SourceReader&, int) = &ConversionRun::takeLines;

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
    } catch (RunFailure& closing) {
        // Every record reached its file; closing one failed, or one was moved.
        if (!failure) failure = std::move(closing);
    }
    if (failure) {
        markFailed(outcome, std::move(*failure), source);
        outcome.line = run.state().lineNumber;
    }
    outcome.counts = run.counts();
    outcome.counts.linesRead = run.state().lineNumber;
    outcome.findings = run.takeFindings();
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
        // thousand lines costs native code nothing measurable.)
        // Until the first game header, every cheat or code line is looked
        // at: it goes nowhere.
        // A request to stop is looked at between batches; the writer looks
        // at it before each record.
        RawLine line;
        bool linesLeft = true;
        std::int64_t taken = 0;
        run.stopIfInterrupted();
        while (!run.sawGameHeader() && (linesLeft = reader.nextLine(line))) {
            if (taken == 0) {
                run.noteFirstLine(line.text);
                if (line.text.starts_with(kUtf8ByteOrderMark)) line.text.remove_prefix(kUtf8ByteOrderMark.size());
            }
            if (++taken % kLinesPerBatch == 0) run.stopIfInterrupted();
            run.takeLineBeforeAnyGame(line.text, line.holdsQuestionMark, line.holdsLineFeed);
        }
        if (linesLeft) {
            while ((run.*takeLinesBatch)(reader, kLinesPerBatch)) run.stopIfInterrupted();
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

}  // namespace quendra::conversion
