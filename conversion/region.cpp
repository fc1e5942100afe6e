/*
 * Maps a serial to one of three regions, and each region to its file name and type line, through a
 * table whose row order must follow the enum values.
 */
#include "conversion/region.h"

namespace quendra::conversion {

Region regionOfSerial(std::string_view serial) {
    // A three-character serial gives a one-character view, which matches neither code and falls to
    // Us.
    const std::string_view region = serial.size() < 3 ? std::string_view{} : serial.substr(2, 2);
    if (region == "ES") return Region::Pal;
    if (region == "PS") return Region::Jap;
    return Region::Us;
}

const RegionInfo& regionInfo(Region region) {
    static constexpr RegionInfo kTable[kRegionCount] = {
        {"pale.dat", "t=PAL"},
        {"jap.dat", "t=JAP"},
        {"us.dat", "t=US"},
    };
    return kTable[static_cast<std::size_t>(region)];
}

}  // namespace quendra::conversion
