/*
 * Builds each region's file path in a folder and appends records to those files, opening each at
 * its first record. write either appends each record at once or gathers a region's bytes up to
 * gatherBytes_ and writes them as one block. After a write, at most once every kLookAgainEvery,
 * lookAgain writes out gathered bytes and checks that each file still sits at its path. finish
 * does the same once more and closes every file, keeping the first failure, though a moved file's
 * failure replaces an earlier one.
 */
#include "conversion/writing/region_file_writer.h"

#include <utility>

#include "conversion/records/game_record.h"
#include "conversion/reading/line_rules.h"

namespace quendra::conversion {

std::string regionFilePath(const std::string& folder, Region region) {
    return platform::withTrailingSeparator(folder) + std::string(regionInfo(region).fileName);
}

RegionFileWriter::RegionFileWriter(const std::string& folder, const Interruption* interruption, std::size_t gatherBytes)
    : interruption_(interruption),
      gatherBytes_(gatherBytes),
      nextLook_(std::chrono::steady_clock::now() + kLookAgainEvery) {
    // Paths are indexed by the region's number, matching the index write takes from info.region.
    for (std::size_t i = 0; i < kRegionCount; ++i) paths_[i] = regionFilePath(folder, static_cast<Region>(i));
}

// Before the run's first record to a file: a file that is no file to append
// to (a FIFO) fails the run, and one whose last line has no line end gets
// one (CR LF) in the same write as the record, so that the record starts a
// line of its own.
void RegionFileWriter::open(std::size_t index, std::string& record) {
    const std::string& path = paths_[index];
    if (const platform::FileStatus target = platform::checkAppendTarget(path); !target) {
        throw RunFailure{"cannot open", path, target.error().message};
    }
    // The line end goes in front of the record itself, so both reach the file in one write.
    if (platform::endsInsideALine(path)) record.insert(0, kLineEnd);
    platform::FileResult<platform::AppendingFile> opened = platform::AppendingFile::open(path);
    if (!opened) throw RunFailure{"cannot open", path, opened.error().message};
    files_[index].file.emplace(std::move(opened).value());
}

void RegionFileWriter::append(std::size_t index, std::string_view bytes) {
    if (const platform::FileStatus appended = files_[index].file->append(bytes); !appended) {
        throw RunFailure{"cannot write", paths_[index], appended.error().message};
    }
}

void RegionFileWriter::writeGathered(std::size_t index) {
    HeldFile& held = files_[index];
    if (held.gathered.empty()) return;
    const platform::FileStatus appended = held.file->append(held.gathered);
    // Cleared before the check, so a block that fails is dropped with its records, not retried.
    held.gathered.clear();
    if (!appended) throw RunFailure{"cannot write", paths_[index], appended.error().message};
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
    // Records already accepted are written to every region first; only the record in hand is
    // refused.
    if (interruption_ != nullptr && interruption_->requested()) {
        for (std::size_t i = 0; i < kRegionCount; ++i) writeGathered(i);
        throw interruptedRun();
    }
    const auto index = static_cast<std::size_t>(info.region);
    HeldFile& held = files_[index];
    if (!held.file) open(index, record);
    if (held.unseenFromLine == 0) held.unseenFromLine = info.line;
    if (gatherBytes_ == 0) {
        append(index, record);
    } else {
        // The clock too is a call out of the page's engine: it is read
        // when a block is written, not at each record gathered.
        held.gathered += record;
        // With 256 KiB to gather, a 100 KiB record added to 200 KiB makes 300 KiB and is written;
        // below that, write returns before the clock is read.
        if (held.gathered.size() < gatherBytes_) return;
        writeGathered(index);
    }
    if (const auto now = std::chrono::steady_clock::now(); now >= nextLook_) {
        // The next look is timed from now, not from the old deadline, so a long pause brings one
        // look, not several.
        nextLook_ = now + kLookAgainEvery;
        lookAgain();
    }
}

void RegionFileWriter::lookAgain() {
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        HeldFile& held = files_[i];
        // Writing gathered bytes before stillAt means the records checked for are already in the
        // file looked at.
        if (!held.file || held.unseenFromLine == 0) continue;
        writeGathered(i);
        if (!held.file->stillAt(paths_[i])) {
            throw RunFailure{"cannot write", paths_[i],
                             "another program moved or deleted it while the run appended to it; the records from "
                             "line " +
                                 std::to_string(held.unseenFromLine) + " on went with it"};
        }
        // Reset, so the next look names only records appended after this one.
        held.unseenFromLine = 0;
    }
}

void RegionFileWriter::finish() {
    std::optional<RunFailure> failure;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        if (!files_[i].file) continue;
        try {
            writeGathered(i);
        } catch (RunFailure& unwritten) {
            // The first write failure is kept, and the loop goes on so other regions still get
            // their bytes.
            if (!failure) failure = std::move(unwritten);
        }
    }
    try {
        lookAgain();
    } catch (RunFailure& lost) {
        failure = std::move(lost);
    }
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        std::optional<platform::AppendingFile>& file = files_[i].file;
        if (!file) continue;
        const platform::FileStatus closed = file->close();
        // Reset even when close failed, so no file stays held after finish.
        file.reset();
        if (!closed && !failure) failure = RunFailure{"cannot write", paths_[i], closed.error().message};
    }
    if (failure) throw std::move(*failure);
}

}  // namespace quendra::conversion
