// Time of GetKey and SaveKey against the size of the settings file: every
// call reads (and SaveKey rewrites) the whole file, so the time per byte
// must stay flat from 512 KB to 4 MB. The 4 MB file has a thousand sections.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "keystore/keystore.h"
#include "keystore/settings_text.h"

namespace {

namespace fs = std::filesystem;
using quendra::keystore::findValue;
using quendra::keystore::GetKey;
using quendra::keystore::SaveKey;
using quendra::keystore::withKeyStored;

constexpr std::size_t kSectionBytes = 4 * 1024 * 1024 / 1000;

std::string SectionName(std::size_t index) {
    return "Section" + std::to_string(index);
}

// Sections of about kSectionBytes each, keys Key0, Key1, ... in every one.
std::string SettingsText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + kSectionBytes);
    for (std::size_t section = 0; text.size() < bytes; ++section) {
        text.append("[").append(SectionName(section)).append("]\r\n");
        const std::size_t sectionEnd = text.size() + kSectionBytes;
        for (std::size_t key = 0; text.size() < sectionEnd; ++key) {
            text.append("Key").append(std::to_string(key)).append("=C:\\some\\path\\to\\a\\file");
            text.append(std::to_string(section * 1000 + key)).append(".txt\r\n");
        }
        text += "\r\n";
    }
    return text;
}

std::string LastSectionOf(const std::string& text) {
    const std::size_t header = text.rfind("\r\n\r\n[", text.size() - 5);
    const std::size_t nameStart = header == std::string::npos ? 1 : header + 5;
    return text.substr(nameStart, text.find(']', nameStart) - nameStart);
}

class ScratchFile {
public:
    explicit ScratchFile(const std::string& content) {
        std::string pattern = (fs::temp_directory_path() / "quendra-keystore-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        path_ = (dir_ / "settings.ini").string();
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~ScratchFile() { fs::remove_all(dir_); }
    const std::string& path() const { return path_; }

private:
    fs::path dir_;
    std::string path_;
};

void FileSizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t kb : {512, 1024, 2048, 4096}) b->Arg(kb * 1024);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

void Account(benchmark::State& state) {
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The key sits in the last section: the search runs through the whole file.
void BM_GetKey(benchmark::State& state) {
    const std::string text = SettingsText(static_cast<std::size_t>(state.range(0)));
    const std::string section = LastSectionOf(text);
    const ScratchFile file(text);
    for (auto _ : state) benchmark::DoNotOptimize(GetKey(file.path(), section, "Key7", "none"));
    Account(state);
}
BENCHMARK(BM_GetKey)->Apply(FileSizes);

// Alternately adds and deletes a key in the last section; the file is read,
// written to a temporary file, flushed to disk and renamed on each call.
void BM_SaveKey(benchmark::State& state) {
    const std::string text = SettingsText(static_cast<std::size_t>(state.range(0)));
    const std::string section = LastSectionOf(text);
    const ScratchFile file(text);
    bool add = true;
    for (auto _ : state) {
        SaveKey(file.path(), section, "Width", add ? "640" : "");
        add = !add;
    }
    Account(state);
}
BENCHMARK(BM_SaveKey)->Apply(FileSizes);

// The text work alone, without the disk.
void BM_FindValueInMemory(benchmark::State& state) {
    const std::string text = SettingsText(static_cast<std::size_t>(state.range(0)));
    const std::string section = LastSectionOf(text);
    for (auto _ : state) benchmark::DoNotOptimize(findValue(text, section, "Key7"));
    Account(state);
}
BENCHMARK(BM_FindValueInMemory)->Apply(FileSizes);

void BM_WithKeyStoredInMemory(benchmark::State& state) {
    const std::string text = SettingsText(static_cast<std::size_t>(state.range(0)));
    const std::string section = LastSectionOf(text);
    for (auto _ : state) benchmark::DoNotOptimize(withKeyStored(text, section, "Key7", "x"));
    Account(state);
}
BENCHMARK(BM_WithKeyStoredInMemory)->Apply(FileSizes);

// A long section name that almost matches everywhere: a naive search would
// take time proportional to file size times name length.
void BM_NearMissSectionName(benchmark::State& state) {
    const std::string name(4096, 'a');
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text.append("[").append(name).append("b\r\n");
    }
    for (auto _ : state) benchmark::DoNotOptimize(findValue(text, name, "Key"));
    Account(state);
}
BENCHMARK(BM_NearMissSectionName)->Apply(FileSizes);

// 101 failed opens, then the call gives up: no pause between attempts.
void BM_GiveUpOnMissingDirectory(benchmark::State& state) {
    const std::string missing = (fs::temp_directory_path() / "quendra-no-such-dir/x.ini").string();
    for (auto _ : state) benchmark::DoNotOptimize(GetKey(missing, "A", "x", "d"));
    state.SetLabel("101 attempts per call");
}
BENCHMARK(BM_GiveUpOnMissingDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace

// Every call allocates its text afresh. Left to itself, glibc hands blocks of
// some sizes back to the system on free and keeps others, and the page faults
// of the fresh blocks (costly on a virtual machine) then swamp the per-byte
// cost at some file sizes and not at others. Keeping freed memory in the
// process makes the rows compare the store's own work across sizes.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
