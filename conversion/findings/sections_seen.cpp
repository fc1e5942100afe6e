#include "conversion/findings/sections_seen.h"

#include <utility>

namespace quendra::conversion {

std::optional<std::int64_t> SectionsSeen::firstLineOf(std::uint64_t key, std::int64_t line) {
    if ((used_ + 1) * 4 > keys_.size() * 3) grow();
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
        if (lines_[at] == 0) {
            keys_[at] = key;
            lines_[at] = static_cast<std::uint32_t>(line);
            ++used_;
            return std::nullopt;
        }
        if (keys_[at] == key) return lines_[at];
    }
}

// Twice the slots (1024 at first), every name placed again.
void SectionsSeen::grow() {
    const std::size_t size = keys_.empty() ? 1024 : keys_.size() * 2;
    std::vector<std::uint64_t> oldKeys = std::exchange(keys_, std::vector<std::uint64_t>(size));
    std::vector<std::uint32_t> oldLines = std::exchange(lines_, std::vector<std::uint32_t>(size));
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldLines[i] == 0) continue;
        std::size_t at = oldKeys[i] & mask;
        while (lines_[at] != 0) at = (at + 1) & mask;
        keys_[at] = oldKeys[i];
        lines_[at] = oldLines[i];
    }
}

}  // namespace quendra::conversion
