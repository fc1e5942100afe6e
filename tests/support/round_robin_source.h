#pragma once

// A source of many small games that go round the three regions, and the
// exact bytes its first games leave in each region file: for the tests that
// stop a run part way and look at what it wrote.

#include <string>

namespace quendra::testing {

inline constexpr const char* kRoundRobinFiles[] = {"pale.dat", "jap.dat", "us.dat"};

namespace round_robin {
inline constexpr const char* kPrefixes[] = {"SLES", "SLPS", "SLUS"};
inline constexpr const char* kRegionNames[] = {"PAL", "JAP", "US"};
}  // namespace round_robin

// Games of one cheat each; game i (from 0) goes to pale.dat, jap.dat or
// us.dat as i % 3 is 0, 1 or 2. Game i's title line is line 3 i + 2.
inline std::string roundRobinSource(int games) {
    std::string text;
    for (int i = 0; i < games; ++i) {
        text += "#Game " + std::to_string(i) + "#" + round_robin::kPrefixes[i % 3] + "-" + std::to_string(10000 + i) +
                "#\r\n\"Cheat\r\n80000000 0001\r\n";
    }
    return text + ".end\r\n";
}

// The records of the first `games` games in region file `region` (an index
// into kRoundRobinFiles), each whole: its section line to its empty line.
inline std::string roundRobinRecords(int games, int region) {
    std::string text;
    for (int i = region; i < games; i += 3) {
        const std::string serial = std::to_string(10000 + i);
        text += std::string("[") + round_robin::kPrefixes[region] + "_" + serial.substr(0, 3) + "." + serial.substr(3) +
                "]\r\nt=" + round_robin::kRegionNames[region] + "\r\nn=Game " + std::to_string(i) +
                "\r\nc=1\r\nd1=Cheat\r\nc1=80000000 0001\r\n\r\n";
    }
    return text;
}

}  // namespace quendra::testing
