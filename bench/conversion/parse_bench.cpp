// Parsing alone: a whole conversion over a source held in memory, with a
// record writer that discards every record, so no system call is timed.
//
//   conversion_parse_bench --source=PATH [--benchmark_...]
//
// The source is read into memory once, before any timing. Rates are per
// CPU second of the one thread, so that other work on the machine counts less.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/conversion/discarding_run.h"
#include "texts/run_texts.h"

namespace {

using namespace quendra::conversion;

std::string gSource;

void convertInMemory(benchmark::State& state, bool withProgress) {
    for (auto _ : state) {
        RunOptions options;
        std::int32_t lastTold = 0;
        if (withProgress)
            options.progress = {[&](std::int32_t line) { lastTold = line; }, std::chrono::milliseconds(33)};
        std::size_t recordBytes = 0;
        const RunOutcome outcome = quendra::bench::convertDiscarding(gSource, options, recordBytes);
        if (!outcome.ok()) state.SkipWithError(quendra::texts::describeFailure(outcome).c_str());
        benchmark::DoNotOptimize(recordBytes);
        benchmark::DoNotOptimize(outcome.counts.cheatsKept);
        benchmark::DoNotOptimize(lastTold);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gSource.size()));
}

// The command line's case without a terminal: no progress is told.
void ParseWholeSource(benchmark::State& state) {
    convertInMemory(state, false);
}

// The window's case: progress told about 30 times a second.
void ParseWholeSourceWithProgress(benchmark::State& state) {
    convertInMemory(state, true);
}

BENCHMARK(ParseWholeSource)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseWholeSourceWithProgress)->Unit(benchmark::kMillisecond);

bool loadSource(int& argc, char** argv) {
    constexpr const char* kFlag = "--source=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) != 0) continue;
        std::ifstream in(argv[i] + std::strlen(kFlag), std::ios::binary);
        gSource.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return in.good() || in.eof();
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!loadSource(argc, argv) || gSource.empty()) {
        std::fputs("usage: conversion_parse_bench --source=PATH [--benchmark_...]\n", stderr);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
