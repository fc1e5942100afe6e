#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/region.h"

namespace quendra::conversion {

struct GameHeader {
    std::string_view name;
    std::optional<std::string_view> serial;  // none: the line has no second "#"
};

// Splits a cleaned game header line "#name#serial#rest". Fields are not
// trimmed; the views point into line.
GameHeader parseGameHeader(std::string_view line);

// "[" chars 1-4 "_" chars 6-8 "." chars 9-10 "]" of the serial, each piece
// holding only the characters that exist.
std::string sectionLine(std::string_view serial);
void appendSectionLine(std::string& out, std::string_view serial);

// Appends the bytes of one game record to out.
void composeGameRecord(std::string& out, std::string_view gameSerial, std::string_view gameName,
                       std::int32_t cheatCount, std::string_view cheatLines);

}  // namespace quendra::conversion
