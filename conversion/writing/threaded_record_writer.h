#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/writing/record_writer.h"

namespace quendra::conversion {

// Writes records through another writer on a thread of its own, so that
// the run parses the next game while the last one is written. At most
// `slots` records wait between the two threads, so memory stays flat.
// Records are written in the order handed over; the first failure stops
// the writing (nothing handed over after the failing record is written)
// and reaches the run as a LateWriteFailure from the next write or finish.
class ThreadedRecordWriter : public RecordWriter {
public:
    static constexpr std::size_t kDefaultSlots = 64;

    explicit ThreadedRecordWriter(RecordWriter& target, std::size_t slots = kDefaultSlots);
    // Writes what was handed over (unless a record failed), then ends the thread.
    ~ThreadedRecordWriter() override;
    ThreadedRecordWriter(const ThreadedRecordWriter&) = delete;
    ThreadedRecordWriter& operator=(const ThreadedRecordWriter&) = delete;

    void write(const RecordInfo& info, std::string& record) override;
    void finish() override;

private:
    struct Slot {
        RecordInfo info;
        std::string bytes;
    };

    void writeLoop();
    bool waitForRecords(std::unique_lock<std::mutex>& lock);
    void writeWaiting(std::unique_lock<std::mutex>& lock);
    std::optional<RunFailure> writeOne(Slot& slot);
    void noteFailure(const Slot& slot, RunFailure failure);

    RecordWriter& target_;
    std::vector<Slot> slots_;
    std::size_t wakeBatch_;
    std::size_t first_ = 0;  // the oldest record waiting
    std::size_t count_ = 0;  // records waiting, those being written included
    bool flushing_ = false;  // finish() waits: write every record at once
    bool stopping_ = false;
    bool writerAsleep_ = false;
    bool runAsleep_ = false;
    std::optional<LateWriteFailure> failure_;
    RunCounts written_;  // only the writer thread touches it
    std::mutex mutex_;
    std::condition_variable recordsReady_;
    std::condition_variable slotsFreed_;
    std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace quendra::conversion
