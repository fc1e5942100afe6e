#pragma once

#include <string_view>

#include "conversion/reading/line_rules.h"

namespace quendra::conversion {

// How a game's cheat block lies: each cheat's "d<number>=<title>" line, its
// "c<number>=<codes>" line when it has codes, lines joined by CR LF; after a
// title the block ends with a line end, after a code with the code.

// Whether the block's last item is a title: a code holds no CR.
inline bool endsWithLineEnd(std::string_view block) {
    return block.ends_with(kLineEnd);
}

// The title of the "d<number>=<title>" line that text starts with (after
// the line end before it, if any); a title holds no CR.
inline std::string_view titleOfLine(std::string_view text) {
    const std::size_t titleStart = text.find('=') + 1;
    return text.substr(titleStart, text.find('\r', titleStart) - titleStart);
}

// The title of the block's last line, which is a title line.
inline std::string_view lastTitleIn(std::string_view block) {
    block.remove_suffix(kLineEnd.size());
    const std::size_t lineStart = block.rfind(kLineEnd);
    return titleOfLine(block.substr(lineStart == std::string_view::npos ? 0 : lineStart));
}

}  // namespace quendra::conversion
