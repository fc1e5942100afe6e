/*
 * Converts the program's UTF-8 text to and from UTF-16 with the platform's widen and narrow, and
 * to and from the active ANSI code page through UTF-16, copying unchanged when that page is
 * already UTF-8.
 */
#include "ui/win32/text_encoding.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace quendra::win32 {

namespace {

bool ansiIsUtf8() {
    return GetACP() == CP_UTF8;
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
    return platform::widen(utf8);
}

std::string fromWide(std::wstring_view wide) {
    return platform::narrow(wide);
}

std::string utf8ToAnsi(std::string_view utf8) {
    return ansiIsUtf8() ? std::string(utf8) : platform::narrow(platform::widen(utf8), CP_ACP);
}

std::string ansiToUtf8(std::string_view ansi) {
    return ansiIsUtf8() ? std::string(ansi) : platform::narrow(platform::widen(ansi, CP_ACP));
}

}  // namespace quendra::win32
