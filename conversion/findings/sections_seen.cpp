/*
 * Keeps, for each 64-bit key, the line of the first record seen under it. The table uses linear
 * probing over a power-of-two number of slots, and a line of 0 marks a slot as empty.
 */
#include "conversion/findings/sections_seen.h"

#include <utility>

namespace quendra::conversion {

std::optional<std::int64_t> SectionsSeen::firstLineOf(std::uint64_t key, std::int64_t line) {
    // This also runs on the very first call, when there are no slots yet, since (0+1)*4 > 0. At
    // 1024 slots, the table holds 768 keys and doubles to 2048 on the next call.
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.line == 0) {
            slot = {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                    static_cast<std::uint32_t>(line)};
            ++used_;
            return std::nullopt;
        }
        if (slot.key() == key) return slot.line;
    }
}

// Twice the slots (1024 at first), every name placed again.
void SectionsSeen::grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 1024 : slots_.size() * 2));
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.line == 0) continue;
        std::size_t at = slot.key() & mask;
        while (slots_[at].line != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace quendra::conversion
