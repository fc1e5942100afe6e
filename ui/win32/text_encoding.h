#pragma once

#include <string>
#include <string_view>

namespace quendra::win32 {

// The program's text is UTF-8; these convert at the boundary of the wide
// calls (UTF-16) and of the ANSI calls (the active code page, which the
// manifest asks to be UTF-8). Embedded NULs are kept.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);
std::string utf8ToAnsi(std::string_view utf8);
std::string ansiToUtf8(std::string_view ansi);

}  // namespace quendra::win32
