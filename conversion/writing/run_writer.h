#pragma once

#include <memory>
#include <string>

#include "conversion/interruption.h"
#include "conversion/writing/record_writer.h"
#include "conversion/writing/region_file_writer.h"

namespace quendra::conversion {

// A writer thread in front of target, or nothing in a build without
// threads. Defined by threaded_record_writer.cpp or no_writer_thread.cpp,
// whichever the build chose.
std::unique_ptr<RecordWriter> startWriterThread(RecordWriter& target);

// The writer a run hands its records to: the region files in one folder,
// written in turn or, when asked for and built in, on a thread of their own.
class RunWriter {
public:
    RunWriter(const std::string& folder, bool onWriterThread, const Interruption* interruption = nullptr);
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    RecordWriter& writer() { return thread_ ? *thread_ : files_; }

private:
    RegionFileWriter files_;
    std::unique_ptr<RecordWriter> thread_;  // after files_: it is ended first
};

}  // namespace quendra::conversion
