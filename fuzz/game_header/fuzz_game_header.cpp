// Arbitrary game header lines: the split must give back the line's own
// fields, and the section line must take only the serial's stated positions.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/records/game_record.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra::conversion;
    // A leading '#' makes any input into a header line.
    std::string line = "#";
    line.append(reinterpret_cast<const char*>(data), size);

    const GameHeader header = parseGameHeader(line);
    require(header.name.find('#') == std::string_view::npos);
    // Without a serial, the whole line is the '#' followed by the name.
    if (!header.serial) {
        require(line == "#" + std::string(header.name));
        return 0;
    }
    const std::string_view serial = *header.serial;
    require(serial.find('#') == std::string_view::npos);
    // With a serial, the line begins with "#name#serial" and either ends there or goes on with
    // '#'.
    const std::string prefix = "#" + std::string(header.name) + "#" + std::string(serial);
    require(line.compare(0, prefix.size(), prefix) == 0);
    require(line.size() == prefix.size() || line[prefix.size()] == '#');

    const std::string section = sectionLine(serial);
    // A start past the serial's end gives an empty part, and substr clamps a count that runs over.
    const auto part = [&](std::size_t from, std::size_t count) {
        return from < serial.size() ? std::string(serial.substr(from, count)) : std::string();
    };
    // Characters 4 and 7 are skipped: "SLES_123.45" gives "[SLES_123.45]", and a short serial
    // gives empty parts.
    require(section == "[" + part(0, 4) + "_" + part(5, 3) + "." + part(8, 2) + "]");
    const Region region = regionOfSerial(serial);
    const std::string chars34 = part(2, 2);
    // The third and fourth characters alone decide the region: ES means Pal and PS means Jap.
    require((region == Region::Pal) == (chars34 == "ES"));
    require((region == Region::Jap) == (chars34 == "PS"));
    return 0;
}
