#include "conversion/writing/threaded_record_writer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "conversion/writing/run_writer.h"

namespace quendra::conversion {

namespace {

// A buffer that held a record larger than this is given back after the
// write, so that one huge game does not keep its memory for the rest of
// the run.
constexpr std::size_t kKeptCapacity = 1 << 20;

}  // namespace

ThreadedRecordWriter::ThreadedRecordWriter(RecordWriter& target, std::size_t slots)
    : target_(target),
      slots_(std::max<std::size_t>(slots, 1)),
      // Waking the writer for every record would cost a system call per
      // record; it wakes once a quarter of the slots is full.
      wakeBatch_(std::max<std::size_t>(slots_.size() / 4, 1)),
      thread_([this] { writeLoop(); }) {}

ThreadedRecordWriter::~ThreadedRecordWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    recordsReady_.notify_one();
    thread_.join();
}

void ThreadedRecordWriter::write(const RecordInfo& info, std::string& record) {
    std::unique_lock lock(mutex_);
    while (count_ == slots_.size() && !failure_) {
        runAsleep_ = true;
        slotsFreed_.wait(lock);
        runAsleep_ = false;
    }
    if (failure_) throw *failure_;
    Slot& slot = slots_[(first_ + count_) % slots_.size()];
    slot.info = info;
    slot.bytes.swap(record);
    ++count_;
    if (writerAsleep_ && count_ >= wakeBatch_) recordsReady_.notify_one();
}

void ThreadedRecordWriter::finish() {
    std::unique_lock lock(mutex_);
    flushing_ = true;
    recordsReady_.notify_one();
    while (count_ > 0 && !failure_) {
        runAsleep_ = true;
        slotsFreed_.wait(lock);
        runAsleep_ = false;
    }
    if (failure_) throw *failure_;
    // Every record is written and the writer thread waits for more: the
    // target is this thread's to finish.
    lock.unlock();
    target_.finish();
}

void ThreadedRecordWriter::writeLoop() {
    std::unique_lock lock(mutex_);
    while (waitForRecords(lock)) {
        writeWaiting(lock);
        if (failure_) break;
    }
}

// False once the writer is to stop and nothing is left to write.
bool ThreadedRecordWriter::waitForRecords(std::unique_lock<std::mutex>& lock) {
    if (count_ > 0) return true;
    while (!stopping_ && count_ < wakeBatch_ && !(flushing_ && count_ > 0)) {
        writerAsleep_ = true;
        recordsReady_.wait(lock);
        writerAsleep_ = false;
    }
    return count_ > 0;
}

// Writes every record waiting now with the lock released, and frees their
// slots in one go: the run does not touch a slot until it is freed here,
// and only this thread moves first_.
void ThreadedRecordWriter::writeWaiting(std::unique_lock<std::mutex>& lock) {
    const std::size_t waiting = count_;
    lock.unlock();
    std::size_t done = 0;
    std::optional<RunFailure> failed;
    for (; done < waiting; ++done) {
        Slot& slot = slots_[(first_ + done) % slots_.size()];
        failed = writeOne(slot);
        if (failed) break;
        ++written_.recordsWritten[static_cast<std::size_t>(slot.info.region)];
        written_.cheatsKept += slot.info.cheatCount;
    }
    lock.lock();
    if (failed) {
        noteFailure(slots_[(first_ + done) % slots_.size()], std::move(*failed));
    } else {
        first_ = (first_ + done) % slots_.size();
        count_ -= done;
    }
    if (runAsleep_ && (failure_ || count_ + wakeBatch_ <= slots_.size())) slotsFreed_.notify_one();
}

std::optional<RunFailure> ThreadedRecordWriter::writeOne(Slot& slot) {
    std::optional<RunFailure> failed;
    try {
        target_.write(slot.info, slot.bytes);
    } catch (RunFailure& failure) {
        failed = std::move(failure);
    } catch (const std::exception& error) {
        failed = RunFailure{"cannot write", {}, error.what()};
    }
    if (slot.bytes.capacity() > kKeptCapacity) std::string().swap(slot.bytes);
    return failed;
}

// Everything still waiting is dropped: nothing after a failed record is written.
void ThreadedRecordWriter::noteFailure(const Slot& slot, RunFailure failure) {
    RunCounts counts = written_;
    counts.cheatsDropped = slot.info.cheatsDropped;
    counts.linesRead = slot.info.line;
    failure_ = LateWriteFailure{std::move(failure), slot.info.line, counts};
    count_ = 0;
}

std::unique_ptr<RecordWriter> startWriterThread(RecordWriter& target) {
    return std::make_unique<ThreadedRecordWriter>(target);
}

}  // namespace quendra::conversion
