#pragma once

// UTF-8 inside the program, UTF-16 at the Windows calls. Other code pages
// (the active ANSI one, for the calls that take 8-bit text) by number.

#include <string>
#include <string_view>

namespace quendra::platform {

inline constexpr unsigned kUtf8CodePage = 65001;  // CP_UTF8

std::wstring widen(std::string_view text, unsigned codePage = kUtf8CodePage);
std::string narrow(std::wstring_view utf16, unsigned codePage = kUtf8CodePage);

}  // namespace quendra::platform
