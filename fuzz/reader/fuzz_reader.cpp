// Arbitrary bytes read as lines with a block size taken from the first
// byte: every line and whether it holds a "?" must be what a plain byte by
// byte reading of the line rules gives, wherever the block and chunk edges
// fall.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/reading/memory_source.h"
#include "conversion/reading/source_reader.h"

namespace {

using namespace quendra::conversion;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 5, 7, 8, 63, 64, 65, 100, 127, 128, 129, 4096, 65536};

// The next line by the plain reading, from at; false at the end.
bool plainLine(std::string_view bytes, std::size_t& at, std::string_view& line) {
    if (at >= bytes.size()) return false;
    const std::size_t start = at;
    while (at < bytes.size() && bytes[at] != '\r') ++at;
    line = bytes.substr(start, at - start);
    if (at < bytes.size()) {
        ++at;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t blockSize = kBlockSizes[data[0] % std::size(kBlockSizes)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // A copy of its own, so that reading past the bytes is caught.
    const std::unique_ptr<char[]> exact(new char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    SourceReader reader(std::make_unique<MemorySource>(std::string_view(exact.get(), bytes.size())), blockSize);

    std::size_t at = 0;
    std::string_view expected;
    RawLine line;
    for (;;) {
        const bool gotPlain = plainLine(bytes, at, expected);
        const bool got = reader.nextLine(line);
        require(got == gotPlain, "the same number of lines");
        if (!got) break;
        require(line.text == expected, "the same line");
        require(line.holdsQuestionMark == (expected.find('?') != std::string_view::npos), "the same question mark");
        require(line.holdsLineFeed == (expected.find('\n') != std::string_view::npos), "the same line feed");
    }
    return 0;
}
