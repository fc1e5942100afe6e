#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "conversion/interruption.h"
#include "conversion/record_writer.h"

namespace quendra::conversion {

// Appends every record to its region file (pale.dat, jap.dat, us.dat) in
// one directory, each with one open-write-close, so the files are never
// held open between records. The file's bytes before the run stay as they
// are; an unfinished last line is ended first.
class RegionFileWriter : public RecordWriter {
public:
    // folder: "" for the current directory, or a folder with or without
    // its trailing separator. With an interruption, a record asked for
    // after it was requested is not written: write throws an interrupted
    // RunFailure instead.
    explicit RegionFileWriter(const std::string& folder, const Interruption* interruption = nullptr);

    void write(const RecordInfo& info, std::string& record) override;

    const std::string& pathOf(Region region) const { return paths_[static_cast<std::size_t>(region)]; }

private:
    std::array<std::string, kRegionCount> paths_;
    const Interruption* interruption_;
    // Whether the run's first record to each file has been written: before
    // it, a file that is no file to append to (a FIFO) fails the run, and a
    // file whose last line has no line end gets one (CR LF), in the same
    // write as the record, so that the record starts a line of its own.
    std::array<bool, kRegionCount> firstWritten_{};
};

// The path of region's file in folder.
std::string regionFilePath(const std::string& folder, Region region);

// Every region file in folder that is there and cannot take appends (a
// directory, a FIFO, a file the user may not write), as the failure a run
// appending to it would meet; replacing, also one that is not a regular
// file or that cannot be read. Writes and creates nothing; a missing folder
// holds no such file.
std::vector<RunFailure> regionFileProblems(const std::string& folder, bool replacing = false);

// What keeps a run from appending (or replacing) in folder, found before
// its first record: the folder cannot take new files, or the first of
// regionFileProblems.
std::optional<RunFailure> appendingProblem(const std::string& folder, bool replacing = false);

}  // namespace quendra::conversion
