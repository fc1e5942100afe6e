#pragma once

#include <string>
#include <string_view>

namespace quendra::platform {

// Only the letters A-Z fold (to a-z); every other byte stays as it is, so
// that neither the locale nor an 8-bit code page decides what matches.
// Key store keys, section names and region file names fold alike.
constexpr char foldCase(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string foldedCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = foldCase(c);
    return folded;
}

}  // namespace quendra::platform
