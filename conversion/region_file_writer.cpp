/*
 * Finds and writes the per-region files in one folder. Before a run, appendingProblem and
 * regionFileProblems check that the folder and each region file can take appends, and when
 * replacing, that each file can also be read whole. RegionFileWriter then appends each record to
 * its region's file with appendWhole. It checks the target and ends an unfinished last line only
 * on that file's first record of the run.
 */
#include "conversion/region_file_writer.h"

#include "conversion/game_record.h"
#include "conversion/line_rules.h"
#include "platform/file.h"

namespace quendra::conversion {

namespace {

// Appends a whole record, or fails the run naming the step that failed.
void appendWhole(const std::string& path, std::string_view data) {
    if (const platform::FileStatus appended = platform::appendWhole(path, data); !appended) {
        throw RunFailure{appended.error().opening ? "cannot open" : "cannot write", path, appended.error().message};
    }
}

}  // namespace

std::string regionFilePath(const std::string& folder, Region region) {
    return platform::withTrailingSeparator(folder) + std::string(regionInfo(region).fileName);
}

namespace {

// A region file whose sections a run is to replace must be read whole and
// put in its place anew: a regular file the user may read.
platform::FileStatus checkReplaceable(const std::string& path) {
    const platform::FileResult<platform::FileStamp> stamp = platform::stampOf(path);
    if (!stamp) return stamp.error();
    // A missing file is no obstacle here: there is nothing to read.
    if (!stamp.value().exists) return {};
    // The size check rejects what is not a regular file; the open rejects one that cannot be read.
    if (const platform::FileResult<std::uint64_t> size = platform::regularFileSize(path); !size) return size.error();
    platform::FileResult<platform::SequentialFile> readable = platform::SequentialFile::open(path);
    if (!readable) return readable.error();
    return {};
}

}  // namespace

std::vector<RunFailure> regionFileProblems(const std::string& folder, bool replacing) {
    std::vector<RunFailure> problems;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        const std::string path = regionFilePath(folder, static_cast<Region>(i));
        platform::FileStatus usable = platform::checkAppendTarget(path);
        // The replacement checks run only on a path that can already take appends, so each path
        // reports at most one problem.
        if (usable && replacing) usable = checkReplaceable(path);
        if (!usable) problems.push_back({"cannot open", path, usable.error().message});
    }
    return problems;
}

std::optional<RunFailure> appendingProblem(const std::string& folder, bool replacing) {
    // An empty folder means the current directory, which is checked as ".".
    const std::string dir = folder.empty() ? "." : folder;
    if (const platform::FileStatus writable = platform::checkWritableDirectory(dir); !writable) {
        return RunFailure{replacing ? "cannot replace in" : "cannot append in", dir, writable.error().message};
    }
    std::vector<RunFailure> problems = regionFileProblems(folder, replacing);
    if (problems.empty()) return std::nullopt;
    // Regions are checked in index order, so this is the Pal file's problem before the Jap one's,
    // and the Jap file's before the Us one's.
    return std::move(problems.front());
}

RegionFileWriter::RegionFileWriter(const std::string& folder, const Interruption* interruption)
    : interruption_(interruption) {
    for (std::size_t i = 0; i < kRegionCount; ++i) paths_[i] = regionFilePath(folder, static_cast<Region>(i));
}

void RegionFileWriter::write(const RecordInfo& info, std::string& record) {
    // Checked before anything is written, so a run interrupted here adds no further record.
    if (interruption_ != nullptr && interruption_->requested()) throw interruptedRun();
    const auto index = static_cast<std::size_t>(info.region);
    if (!firstWritten_[index]) {
        // Set before the check, so each file is checked and line-ended at most once per run.
        firstWritten_[index] = true;
        if (const platform::FileStatus target = platform::checkAppendTarget(paths_[index]); !target) {
            throw RunFailure{"cannot open", paths_[index], target.error().message};
        }
        // Prepended to the caller's record so that the line end and the record go out in one
        // write; this is why record is taken by non-const reference.
        if (platform::endsInsideALine(paths_[index])) record.insert(0, kLineEnd);
    }
    appendWhole(paths_[index], record);
}

}  // namespace quendra::conversion
