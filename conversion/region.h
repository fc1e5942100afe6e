#pragma once

#include <cstddef>
#include <string_view>

namespace quendra::conversion {

enum class Region { Pal = 0, Jap = 1, Us = 2 };
// The last region counts them: a region added after it must move this.
inline constexpr std::size_t kRegionCount = static_cast<std::size_t>(Region::Us) + 1;

struct RegionInfo {
    std::string_view fileName;  // "pale.dat", "jap.dat", "us.dat"
    std::string_view typeLine;  // "t=PAL", "t=JAP", "t=US"
};

// Characters 3 and 4 of the serial choose the region: "ES" PAL, "PS" JAP,
// anything else (a shorter serial too) US. Case-sensitive.
Region regionOfSerial(std::string_view serial);
const RegionInfo& regionInfo(Region region);

}  // namespace quendra::conversion
