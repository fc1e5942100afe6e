/*
 * Builds the text of one game record. parseGameHeader splits a header line into name and serial
 * views, and the section line is cut from fixed character positions of the serial.
 * composeGameRecord appends the section, region type, name, count and cheat lines, each ended with
 * kLineEnd, and then one more line end that leaves a blank line after the record.
 */
#include "conversion/records/game_record.h"

#include <charconv>
#include <iterator>

#include "conversion/reading/line_rules.h"

namespace quendra::conversion {

namespace {

// Characters first..last (1-based, inclusive) of text, as far as they exist.
std::string_view piece(std::string_view text, std::size_t first, std::size_t last) {
    // A serial shorter than first gives an empty piece, and substr clips at the end, so "AB" gives
    // "[AB_.]" while "ABCD-12345" gives "[ABCD_123.45]", the thirteen bytes sectionLine reserves.
    if (text.size() < first) return {};
    return text.substr(first - 1, last - first + 1);
}

}  // namespace

GameHeader parseGameHeader(std::string_view line) {
    // Drops the leading '#'; an empty line would make substr throw. "#Name#ABC#x" gives name
    // "Name" and serial "ABC", while "#Name" gives no serial.
    const std::string_view fields = line.substr(1);
    const auto first = fields.find('#');
    if (first == std::string_view::npos) return {fields, std::nullopt};
    const std::string_view rest = fields.substr(first + 1);
    return {fields.substr(0, first), rest.substr(0, rest.find('#'))};
}

void appendSectionLine(std::string& out, std::string_view serial) {
    out += '[';
    out += piece(serial, 1, 4);
    out += '_';
    out += piece(serial, 6, 8);
    out += '.';
    out += piece(serial, 9, 10);
    out += ']';
}

std::string sectionLine(std::string_view serial) {
    std::string line;
    line.reserve(13);
    appendSectionLine(line, serial);
    return line;
}

void composeGameRecord(std::string& out, std::string_view gameSerial, std::string_view gameName,
                       std::int32_t cheatCount, std::string_view cheatLines) {
    // Section, type, name and count lines take at most this much beside the name.
    constexpr std::size_t kHeadBytes = 13 + 2 + 5 + 2 + 2 + 2 + 2 + 11 + 2;
    out.reserve(out.size() + kHeadBytes + gameName.size() + cheatLines.size() + 4);
    appendSectionLine(out, gameSerial);
    out += kLineEnd;
    out += regionInfo(regionOfSerial(gameSerial)).typeLine;
    out += kLineEnd;
    out += "n=";
    out += gameName;
    out += kLineEnd;
    out += "c=";
    char digits[16];
    const auto counted = std::to_chars(std::begin(digits), std::end(digits), cheatCount);
    out.append(digits, counted.ptr);
    out += kLineEnd;
    out += cheatLines;
    out += kLineEnd;
    out += kLineEnd;
}

}  // namespace quendra::conversion
