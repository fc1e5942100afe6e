// The engine's parse alone, built both natively and as WebAssembly (run
// under Node), so that bench/web/run.sh can set the two side by side: a
// whole conversion over a source held in memory, every record discarded.
//
//   parse_speed SOURCE RUNS
//
// Prints one line per run: its milliseconds and the bytes of records made.
// The source is read into memory once, before any timing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/conversion/discarding_run.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: parse_speed SOURCE RUNS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string source(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    if (!in || !in.read(source.data(), static_cast<std::streamsize>(source.size()))) {
        std::fprintf(stderr, "parse_speed: cannot read %s\n", argv[1]);
        return 1;
    }
    const int runs = std::atoi(argv[2]);
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t recordBytes = 0;
        const quendra::conversion::RunOutcome outcome =
            quendra::bench::convertDiscarding(source, quendra::conversion::RunOptions{}, recordBytes);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!outcome.ok()) {
            std::fprintf(stderr, "parse_speed: the conversion failed\n");
            return 1;
        }
        std::printf("%.2f %zu\n", took.count(), recordBytes);
    }
    return 0;
}
