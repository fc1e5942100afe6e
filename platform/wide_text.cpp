/*
 * Converts between 8-bit text in a numbered code page (UTF-8 by default) and UTF-16. Each
 * direction calls the system twice: once with no buffer to learn the length, then again to fill a
 * string of exactly that length.
 */
#include "platform/wide_text.h"

#include <windows.h>

namespace quendra::platform {

std::wstring widen(std::string_view text, unsigned codePage) {
    // Empty input returns at once, before any system call is made.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16, unsigned codePage) {
    if (utf16.empty()) return {};
    const int length =
        WideCharToMultiByte(codePage, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

}  // namespace quendra::platform
