#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quendra::conversion {

// The section names a run has written, by a 64-bit hash of the name and
// its region file, each with the header line of the first record written
// under it. An open-addressed table: one probe or two per record, no
// allocation but when it grows.
class SectionsSeen {
public:
    // The line of the first record under key, or nothing when key is new
    // (it is then kept with line).
    std::optional<std::int64_t> firstLineOf(std::uint64_t key, std::int64_t line);

private:
    struct Slot {
        std::uint64_t key = 0;
        std::int64_t line = 0;  // 0: the slot is empty (header lines count from 1)
    };
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace quendra::conversion
