// The folder lock's cost: taking it on a folder and letting it go, as every
// run of quendra-convert does once, shared (appending) and exclusive
// (--replace), and shared while another holder has it shared (two appending
// runs in one folder).
//
//   conversion_folder_lock_bench [--folder=DIR] [--benchmark_...]
//
// DIR is the folder locked (by default the current one); the lock leaves
// nothing in it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/folder_lock.h"

namespace {

using quendra::platform::FolderLock;

std::string gFolder = ".";

// One take and release per iteration; a lock not held, or not taken, stops
// the benchmark: it would time something else.
void takeAndRelease(benchmark::State& state, FolderLock::Kind kind) {
    for (auto _ : state) {
        auto taken = FolderLock::tryTake(gFolder, kind);
        if (!taken.ok()) {
            state.SkipWithError(taken.error().message.c_str());
            break;
        }
        if (!taken.value() || !taken.value()->held()) {
            state.SkipWithError("the lock was not taken, or the folder keeps no locks");
            break;
        }
        benchmark::DoNotOptimize(taken);
    }
}

void Shared(benchmark::State& state) {
    takeAndRelease(state, FolderLock::Kind::Shared);
}

void Exclusive(benchmark::State& state) {
    takeAndRelease(state, FolderLock::Kind::Exclusive);
}

void SharedBesideAnotherHolder(benchmark::State& state) {
    auto other = FolderLock::tryTake(gFolder, FolderLock::Kind::Shared);
    if (!other.ok() || !other.value()) {
        state.SkipWithError("the other holder could not take the lock");
        return;
    }
    takeAndRelease(state, FolderLock::Kind::Shared);
}

BENCHMARK(Shared);
BENCHMARK(Exclusive);
BENCHMARK(SharedBesideAnotherHolder);

void takeFolder(int& argc, char** argv) {
    constexpr const char* kFlag = "--folder=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) != 0) continue;
        gFolder = argv[i] + std::strlen(kFlag);
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    takeFolder(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
