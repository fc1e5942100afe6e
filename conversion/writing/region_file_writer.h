#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/interruption.h"
#include "conversion/writing/record_writer.h"
#include "platform/file.h"

namespace quendra::conversion {

// Appends every record to its region file (pale.dat, jap.dat, us.dat) in
// one directory. Each file is opened at the run's first record to it and
// held until finish, each record one write (natively), so that it lands
// whole also beside other programs appending. The file's bytes before the run stay as
// they are; an unfinished last line is ended first. Every so often, and at
// finish, each file is looked at again: one that another program moved or
// deleted meanwhile fails the run, since records appended to it no longer
// reach the region folder.
class RegionFileWriter : public RecordWriter {
public:
    // How often the files are looked at again during a run.
    static constexpr std::chrono::milliseconds kLookAgainEvery{100};
    // How many bytes of a file's records are gathered before one write.
    // Natively none: each record is a write of its own. The page's engine
    // has no other program appending beside it, and each of its writes is a
    // call out of WebAssembly into JavaScript, so there a file's records
    // go out in blocks; what is gathered is written before each look at
    // the files, before an interrupted record, and at finish. The files are
    // then looked at (kLookAgainEvery) only when a block is written.
#if defined(__EMSCRIPTEN__)
    static constexpr std::size_t kGatherBytes = 256 * 1024;
#else
    static constexpr std::size_t kGatherBytes = 0;
#endif

    // folder: "" for the current directory, or a folder with or without
    // its trailing separator. With an interruption, a record asked for
    // after it was requested is not written: write throws an interrupted
    // RunFailure instead. gatherBytes: as kGatherBytes; a block that fails
    // to be written takes all its records with it.
    explicit RegionFileWriter(const std::string& folder, const Interruption* interruption = nullptr,
                              std::size_t gatherBytes = kGatherBytes);

    void write(const RecordInfo& info, std::string& record) override;
    // Closes every file the run appended to, each looked at once more.
    // Throws RunFailure for the first that was moved or deleted, or whose
    // close failed.
    void finish() override;

    const std::string& pathOf(Region region) const {
        return paths_[static_cast<std::size_t>(region)];
    }

private:
    struct HeldFile {
        std::optional<platform::AppendingFile> file;
        // The header line of the first record appended since the file was
        // last seen at its path (0: none).
        std::int32_t unseenFromLine = 0;
        // Records not yet written (with gatherBytes_ only).
        std::string gathered;
    };

    void open(std::size_t index, std::string& record);
    void append(std::size_t index, std::string_view bytes);
    void writeGathered(std::size_t index);
    void lookAgain();

    std::array<std::string, kRegionCount> paths_;
    std::array<HeldFile, kRegionCount> files_;
    const Interruption* interruption_;
    std::size_t gatherBytes_;
    std::chrono::steady_clock::time_point nextLook_;
};

// The path of region's file in folder.
std::string regionFilePath(const std::string& folder, Region region);

}  // namespace quendra::conversion
