#pragma once

// The settings file as text: sections "[" name "]" CR LF, key lines
// name "=" value CR LF, each section ended by an empty line. These functions
// work on the whole text in memory; reading and writing the file is elsewhere.

#include <string>
#include <string_view>

namespace quendra::keystore {

inline constexpr std::string_view kLineEnd = "\r\n";

// Appends CR LF unless the text already ends with it (an empty text gets one).
void endWithLineEnd(std::string& text);

// The value of `keyName` in `section`, or an empty view when the section has
// no header, no empty line after it, or no such key. Names compare without
// regard to letter case.
std::string_view findValue(std::string_view text, std::string_view section, std::string_view keyName);

// The text after storing `value` under `keyName` in `section`: the key's line
// is replaced, or added at the end of its section, or (for an empty value)
// removed; a missing section is appended to the text. The edited section ends
// up followed by exactly one empty line, and the result never starts with an
// empty line. A text that does not end with CR LF is given one first (the
// read step has already done so, sparing a copy of the text).
std::string withKeyStored(std::string_view text, std::string_view section, std::string_view keyName,
                          std::string_view value);

}  // namespace quendra::keystore
