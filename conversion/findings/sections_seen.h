#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quendra::conversion {

// The section names a run has written, by a 64-bit hash of the name and
// its region file, each with the header line of the first record written
// under it. An open-addressed table kept to twelve bytes a slot (the key in
// two 32-bit halves beside the line, so that a slot is one memory access
// and never padded to sixteen) and filled up to three quarters, so that a
// source of 100 MiB (about 78,000 games) adds about 1.5 MiB: one probe or
// two per record, no allocation but when it grows.
class SectionsSeen {
public:
    // The line of the first record under key, or nothing when key is new
    // (it is then kept with line). Lines count from 1 and stay below 2^32,
    // as a run's lines do.
    std::optional<std::int64_t> firstLineOf(std::uint64_t key, std::int64_t line);

private:
    struct Slot {
        std::uint32_t keyLow = 0;
        std::uint32_t keyHigh = 0;
        std::uint32_t line = 0;  // 0: the slot is empty

        std::uint64_t key() const { return (std::uint64_t{keyHigh} << 32) | keyLow; }
    };
    static_assert(sizeof(Slot) == 12);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace quendra::conversion
