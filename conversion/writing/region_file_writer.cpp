#include "conversion/writing/region_file_writer.h"

#include <utility>

#include "conversion/records/game_record.h"
#include "conversion/reading/line_rules.h"

namespace quendra::conversion {

std::string regionFilePath(const std::string& folder, Region region) {
    return platform::withTrailingSeparator(folder) + std::string(regionInfo(region).fileName);
}

RegionFileWriter::RegionFileWriter(const std::string& folder, const Interruption* interruption)
    : interruption_(interruption), nextLook_(std::chrono::steady_clock::now() + kLookAgainEvery) {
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
    if (platform::endsInsideALine(path)) record.insert(0, kLineEnd);
    platform::FileResult<platform::AppendingFile> opened = platform::AppendingFile::open(path);
    if (!opened) throw RunFailure{"cannot open", path, opened.error().message};
    files_[index].file.emplace(std::move(opened).value());
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
    if (interruption_ != nullptr && interruption_->requested()) throw interruptedRun();
    const auto index = static_cast<std::size_t>(info.region);
    HeldFile& held = files_[index];
    if (!held.file) open(index, record);
    if (held.unseenFromLine == 0) held.unseenFromLine = info.line;
    if (const platform::FileStatus appended = held.file->append(record); !appended) {
        throw RunFailure{"cannot write", paths_[index], appended.error().message};
    }
    if (const auto now = std::chrono::steady_clock::now(); now >= nextLook_) {
        nextLook_ = now + kLookAgainEvery;
        lookAgain();
    }
}

void RegionFileWriter::lookAgain() {
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        HeldFile& held = files_[i];
        if (!held.file || held.unseenFromLine == 0) continue;
        if (!held.file->stillAt(paths_[i])) {
            throw RunFailure{"cannot write", paths_[i],
                             "another program moved or deleted it while the run appended to it; the records from "
                             "line " +
                                 std::to_string(held.unseenFromLine) + " on went with it"};
        }
        held.unseenFromLine = 0;
    }
}

void RegionFileWriter::finish() {
    std::optional<RunFailure> failure;
    try {
        lookAgain();
    } catch (RunFailure& lost) {
        failure = std::move(lost);
    }
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        std::optional<platform::AppendingFile>& file = files_[i].file;
        if (!file) continue;
        const platform::FileStatus closed = file->close();
        file.reset();
        if (!closed && !failure) failure = RunFailure{"cannot write", paths_[i], closed.error().message};
    }
    if (failure) throw std::move(*failure);
}

}  // namespace quendra::conversion
