#pragma once

#include <cstdint>
#include <string>

#include "conversion/run_outcome.h"

namespace quendra::texts {

// "1 record", "3 records".
std::string plural(std::int64_t count, const char* word);

// Label1's text, the page's caption and the command line's progress line
// while a run works: "Processing line 1234".
std::string progressText(std::int32_t line);

// A window's or the page's caption while a run waits for another Quendra
// run to finish writing in its folder.
std::string waitingText();
// A window's Label1 from the press of the close box during a run until the
// run has stopped and the window closes.
std::string stoppingText();
// The command line's line for the same wait.
std::string waitingLine(const std::string& folder);

// Where the records went and how many: "3 records appended in
// /home/ann/.local/share/quendra: pale.dat 1, jap.dat 1, us.dat 1"; for a
// replacing run "3 records written, 2 replaced in ...".
std::string describeSuccess(const conversion::RunOutcome& outcome);

// The command line's summary: describeSuccess, then "; 7 cheats kept, 1
// dropped; 29 lines read".
std::string summaryLine(const conversion::RunOutcome& outcome);

// One line for a failed or interrupted run: "line 12: cannot write
// /x/us.dat: No space left on device"; without the line for a failure
// found before the first line was read.
std::string describeFailure(const conversion::RunOutcome& outcome);

// What a failed or interrupted run had written before it stopped, so that
// nobody runs it again unawares: "2 records appended before the failure:
// pale.dat 1, us.dat 1", "no record appended before the interrupt"; for a
// replacing run, which files were replaced and which left as they were.
std::string describeAppendedBeforeFailure(const conversion::RunOutcome& outcome);

// The short form of a failed run that a window's Label1 and the page's
// caption show, for example "Failed at line 1234: cannot write us.dat": the
// file is named without its folder.
std::string failureCaption(const conversion::RunOutcome& outcome);
// Its tool tip: describeFailure, then describeAppendedBeforeFailure.
std::string failureToolTip(const conversion::RunOutcome& outcome);

// Label1's tool tip after a conversion: describeSuccess, then a line per
// kind of finding with its count and first line.
std::string successToolTip(const conversion::RunOutcome& outcome);

}  // namespace quendra::texts
