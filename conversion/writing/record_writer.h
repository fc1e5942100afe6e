#pragma once

#include <cstdint>
#include <string>

#include "conversion/region.h"
#include "conversion/run_failure.h"
#include "conversion/run_outcome.h"

namespace quendra::conversion {

// What a run knows about a record when it hands it over.
struct RecordInfo {
    Region region = Region::Us;
    std::int32_t line = 0;           // the header line at which the record is written
    std::int32_t cheatCount = 0;     // cheats in the record
    std::int64_t cheatsDropped = 0;  // cheats the run had dropped by then
};

// A record handed over earlier failed to be written (on a writer thread).
// Nothing after it was written.
struct LateWriteFailure {
    RunFailure failure;
    std::int32_t line = 0;  // the failing record's header line
    RunCounts counts;       // of the records written, as the run had them at that line
};

// Takes a run's records to where they are kept, in the order handed over.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;

    // Hands one whole record over. The writer may swap the text out of
    // record for a buffer of its own, to spare a copy; the caller clears
    // record before reusing it. Throws RunFailure when this record fails,
    // or LateWriteFailure when an earlier one has.
    virtual void write(const RecordInfo& info, std::string& record) = 0;

    // Returns once every record handed over is written and kept where it
    // goes (files closed). Throws LateWriteFailure when one of them failed,
    // RunFailure when all were written but keeping them failed.
    virtual void finish() {}
};

}  // namespace quendra::conversion
