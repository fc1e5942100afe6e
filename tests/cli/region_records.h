#pragma once

// Sources with large records, and region files cut back into their records,
// for the tests that run several conversions at once or stop one part way.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quendra::testing {

inline constexpr const char* kRegionFiles[] = {"pale.dat", "jap.dat", "us.dat"};

// Games of cheatsEach cheats, whose serials send them to pale.dat, jap.dat
// and us.dat in turn. Every record differs from every other, and each is
// about 30 bytes per cheat.
inline std::string sourceOfLargeGames(int games, int cheatsEach) {
    static const char* const kSerials[] = {"SLES", "SLPS", "SLUS"};
    std::string source;
    char line[64];
    for (int game = 0; game < games; ++game) {
        std::snprintf(line, sizeof line, "#Game %d#%s-%05d#\r\n", game, kSerials[game % 3], game);
        source += line;
        for (int cheat = 0; cheat < cheatsEach; ++cheat) {
            std::snprintf(line, sizeof line, "\"Cheat %d\r\n8%07X %04X\r\n", cheat, cheat, game & 0xFFFF);
            source += line;
        }
    }
    return source + ".end\r\n";
}

// A region file cut before each section line that follows an empty line:
// whole records come out as they were written; bytes of two records mixed
// come out as pieces that are no record.
inline std::vector<std::string> piecesOf(const std::string& bytes) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t end = bytes.find("\r\n\r\n[", 0); end != std::string::npos;
         end = bytes.find("\r\n\r\n[", end + 4)) {
        pieces.push_back(bytes.substr(start, end + 4 - start));
        start = end + 4;
    }
    if (start < bytes.size()) pieces.push_back(bytes.substr(start));
    return pieces;
}

// How often each piece occurs.
inline std::map<std::string, int> tally(const std::vector<std::string>& pieces) {
    std::map<std::string, int> counts;
    for (const std::string& piece : pieces) ++counts[piece];
    return counts;
}

}  // namespace quendra::testing
