#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"

namespace quendra::keystore {

using platform::foldCase;

// Searches for one pattern without regard to letter case. Knuth-Morris-Pratt,
// so a search costs time linear in the text whatever the pattern and text hold
// (long names made of near-matches cannot make it quadratic).
class CaselessFinder {
public:
    explicit CaselessFinder(std::string_view pattern);

    // Position of the first match that starts at or after `from`, or npos.
    std::size_t findIn(std::string_view text, std::size_t from = 0) const;

private:
    std::string folded_;
    // fallback_[i]: length of the longest proper border of folded_[0, i + 1).
    std::vector<std::size_t> fallback_;
};

}  // namespace quendra::keystore
