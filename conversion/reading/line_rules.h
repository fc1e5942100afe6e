#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quendra::conversion {

// The line end of every line Quendra writes, in records and cheat blocks.
inline constexpr std::string_view kLineEnd = "\r\n";

// What editors on Windows put at the start of a UTF-8 file. At the very
// start of a source it is skipped; anywhere else it is text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { Header, Title, Code, Ignored };

// Removes leading and trailing space characters (never tabs).
inline std::string_view trimSpaces(std::string_view line) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    while (begin != end && *begin == ' ') ++begin;
    while (end != begin && end[-1] == ' ') --end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The kind of line each first character makes.
inline constexpr auto kLineKindOfFirstByte = [] {
    std::array<LineKind, 256> kinds{};
    kinds.fill(LineKind::Ignored);
    kinds['#'] = LineKind::Header;
    kinds['"'] = LineKind::Title;
    for (char c = '0'; c <= '9'; ++c) kinds[static_cast<unsigned char>(c)] = LineKind::Code;
    for (char c = 'A'; c <= 'F'; ++c) kinds[static_cast<unsigned char>(c)] = LineKind::Code;
    return kinds;
}();

// The kind of a cleaned, non-empty line, by its first character's code.
inline LineKind classifyLine(std::string_view cleaned) {
    return kLineKindOfFirstByte[static_cast<unsigned char>(cleaned.front())];
}

}  // namespace quendra::conversion
