// Arbitrary settings file bytes, section, key and value. The input is
// three length bytes (section, key, value) followed by the names, the value
// and then the file's content.
//
// After SaveKey of a well-formed section and key (no "[", "]", "=", CR, LF)
// with a non-empty value free of line ends: GetKey gives the value back,
// and every non-empty line of the file is still there, except at most one
// line of that key.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "keystore/caseless_find.h"
#include "keystore/keystore.h"

namespace {

namespace fs = std::filesystem;
using quendra::keystore::foldCase;

struct FuzzInput {
    std::string section;
    std::string key;
    std::string value;
    std::string content;
};

std::string Take(std::string_view& rest, std::size_t count) {
    const std::string taken(rest.substr(0, count));
    rest.remove_prefix(taken.size());
    return taken;
}

FuzzInput Split(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::uint8_t lengths[3] = {0, 0, 0};
    for (std::uint8_t& length : lengths) {
        if (rest.empty()) break;
        length = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
    }
    FuzzInput input;
    input.section = Take(rest, lengths[0] % 24);
    input.key = Take(rest, lengths[1] % 24);
    input.value = Take(rest, lengths[2] % 48);
    input.content = std::string(rest);
    return input;
}

bool IsWellFormedName(std::string_view name) {
    return !name.empty() && name.find_first_of("[]=\r\n") == std::string_view::npos;
}

bool IsWellFormedValue(std::string_view value) {
    return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

// Non-empty lines, split at CR LF, with their counts.
std::map<std::string, int> LineCounts(std::string_view text) {
    std::map<std::string, int> counts;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("\r\n"), text.size());
        if (end > 0) ++counts[std::string(text.substr(0, end))];
        text.remove_prefix(std::min(end + 2, text.size()));
    }
    return counts;
}

bool IsLineOfKey(std::string_view line, std::string_view key) {
    if (line.size() <= key.size() || line[key.size()] != '=') return false;
    return std::equal(key.begin(), key.end(), line.begin(), [](char a, char b) { return foldCase(a) == foldCase(b); });
}

bool LostOnlyTheKeysLine(std::string_view before, std::string_view after, std::string_view key) {
    const auto kept = LineCounts(after);
    int lostKeyLines = 0;
    for (const auto& [line, count] : LineCounts(before)) {
        const auto found = kept.find(line);
        const int lost = count - (found == kept.end() ? 0 : found->second);
        if (lost <= 0) continue;
        if (!IsLineOfKey(line, key)) return false;
        lostKeyLines += lost;
    }
    return lostKeyLines <= 1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(const char* what) {
    std::fprintf(stderr, "keystore invariant broken: %s\n", what);
    std::abort();
}

// A fresh directory for each input, removed again afterwards: libFuzzer
// ends the process without running exit handlers.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "quendra-keystore-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Fail("no scratch directory");
        path_ = pattern;
    }
    ~ScratchDirectory() { fs::remove_all(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = Split(data, size);
    const ScratchDirectory scratch;
    const std::string file = (scratch.path() / "settings.ini").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input.content;

    quendra::keystore::SaveKey(file, input.section, input.key, input.value);
    const std::string after = ReadFile(file);
    const std::string readBack = quendra::keystore::GetKey(file, input.section, input.key, "");

    if (!IsWellFormedName(input.section) || !IsWellFormedName(input.key) || !IsWellFormedValue(input.value)) {
        return 0;
    }
    if (readBack != input.value) Fail("GetKey does not give back the value saved");
    if (!LostOnlyTheKeysLine(input.content, after, input.key)) Fail("a line was lost");
    if (std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()) != 1) {
        Fail("a temporary file was left behind");
    }
    return 0;
}
