#include "ui/win32/text_encoding.h"

#include <windows.h>

namespace quendra::win32 {

namespace {

std::wstring decode(UINT codePage, std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string encode(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    std::string text(
        static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

bool ansiIsUtf8() {
    return GetACP() == CP_UTF8;
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
    return decode(CP_UTF8, utf8);
}

std::string fromWide(std::wstring_view wide) {
    return encode(CP_UTF8, wide);
}

std::string utf8ToAnsi(std::string_view utf8) {
    return ansiIsUtf8() ? std::string(utf8) : encode(CP_ACP, toWide(utf8));
}

std::string ansiToUtf8(std::string_view ansi) {
    return ansiIsUtf8() ? std::string(ansi) : fromWide(decode(CP_ACP, ansi));
}

}  // namespace quendra::win32
