#include "conversion/findings/findings.h"

#include <algorithm>
#include <utility>

namespace quendra::conversion {

namespace {

// The byte count of the UTF-8 sequence at text[at], or 0 when none starts
// there (a stray continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, or a sequence cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool Findings::count(FindingKind kind, std::int64_t line) {
    ++total_;
    if (counts_[index(kind)]++ == 0) firstLines_[index(kind)] = line;
    // The source's end makes at most one such finding: it is always kept.
    return details_.size() < kDetailsKept + aboutWholeSource_ || kind == FindingKind::LastGameUnended;
}

void Findings::add(Finding finding) {
    const bool kept = count(finding.kind, finding.line);
    if (stream_) stream_(finding);
    if (kept) details_.push_back(std::move(finding));
}

void Findings::addAboutWholeSource(FindingKind kind, std::int64_t line, std::string text) {
    ++total_;
    if (counts_[index(kind)]++ == 0) firstLines_[index(kind)] = line;
    Finding finding{kind, line, std::move(text)};
    if (stream_) stream_(finding);
    details_.insert(details_.begin() + static_cast<std::ptrdiff_t>(aboutWholeSource_), std::move(finding));
    ++aboutWholeSource_;
}

void Findings::sortByLine() {
    std::stable_sort(details_.begin() + static_cast<std::ptrdiff_t>(aboutWholeSource_), details_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xf];
}

// Appends the escape of a C0 control byte or DEL.
void appendEscapedControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            appendHexEscape(out, byte);
    }
}

// Appends the character at text[at] made safe to print, and returns how
// many bytes it took: a control byte escaped, C1 in UTF-8 (C2 80 to C2 9F)
// as "\u0080" to "\u009f", a UTF-8 sequence whole, and a byte that is no
// part of valid UTF-8 as "\x9b" (a terminal reading 8-bit controls, or
// Windows-1252, would act on it or show it as something else).
std::size_t appendSafeCharacter(std::string& out, std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (isControlByte(byte)) {
        appendEscapedControl(out, byte);
        return 1;
    }
    const std::size_t length = utf8SequenceAt(text, at);
    if (length == 0) {
        appendHexEscape(out, byte);
        return 1;
    }
    if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0) {
        const auto code = static_cast<unsigned char>(text[at + 1]);
        out += "\\u00";
        out += kHexDigits[code >> 4];
        out += kHexDigits[code & 0xf];
        return 2;
    }
    out.append(text.substr(at, length));
    return length;
}

}  // namespace

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) at += appendSafeCharacter(out, text, at);
    return out;
}

std::string quotedText(std::string_view text) {
    std::string out = "\"";
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kQuotedCharacters; ++characters) {
        at += appendSafeCharacter(out, text, at);
    }
    if (at == text.size()) return out + "\"";
    return out + "...\" (" + std::to_string(text.size()) + " bytes)";
}

namespace {

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Windows-1252 bytes 0x80-0x9F; the rest of 0x80-0xFF are ISO 8859-1, as
// are the five unassigned ones here.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char16_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string displayText(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(text, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t{byte});
    }
    return text;
}

}  // namespace quendra::conversion
