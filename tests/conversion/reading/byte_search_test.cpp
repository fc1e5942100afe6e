#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conversion/reading/byte_search.h"

namespace quendra::conversion {
namespace {

struct Search {
    const char* name;
    const char* (*find)(const char*, std::size_t, char);
};

void PrintTo(const Search& search, std::ostream* out) {
    *out << search.name;
}

class ByteSearch : public ::testing::TestWithParam<Search> {};

// Each search must agree with memchr wherever the byte stands (before,
// inside and after whole words and vectors, at the very end) and whatever
// the bytes around it are: high bytes and the byte one below or above the
// wanted one are where such searches go wrong.
TEST_P(ByteSearch, AgreesWithMemchr) {
    const char wantedBytes[] = {'\r', '?', '\0', '\x80', '\xff'};
    const char fillers[] = {'a', '\0', '\x7f', '\x80', '\xff', '\x0c', '\x0e', '>', '@'};
    for (const char wanted : wantedBytes) {
        for (const char filler : fillers) {
            if (filler == wanted) continue;
            for (std::size_t length = 0; length <= 40; ++length) {
                for (std::size_t at = 0; at <= length; ++at) {  // at == length: not there
                    std::string text(length, filler);
                    if (at < length) text[at] = wanted;
                    if (at + 3 < length) text[at + 3] = wanted;  // a later one must not win
                    const char* expected = static_cast<const char*>(std::memchr(text.data(), wanted, text.size()));
                    EXPECT_EQ(GetParam().find(text.data(), text.size(), wanted), expected)
                        << "length " << length << ", at " << at << ", filler " << int(filler);
                }
            }
        }
    }
}

// Every search this build has: the one findByte picks, the word-at-a-time
// one, and in WebAssembly with SIMD the sixteen-bytes-at-a-time one.
const Search kSearches[] = {
    {"findByte", findByte},
    {"wordwise", findByteWordwise},
#if defined(__wasm_simd128__)
    {"wasm_simd", findByteWasmSimd},
#endif
};

INSTANTIATE_TEST_SUITE_P(Searches, ByteSearch, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<Search>& search) { return std::string(search.param.name); });

ChunkMarks naiveMarks(const char* bytes, std::size_t length) {
    ChunkMarks marks;
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r') marks.lineEnds |= std::uint64_t{1} << i;
        if (bytes[i] == '?') marks.questionMarks |= std::uint64_t{1} << i;
        if (bytes[i] == '\n') marks.lineFeeds |= std::uint64_t{1} << i;
    }
    return marks;
}

void expectMarks(const ChunkMarks& got, const ChunkMarks& expected, const std::string& what) {
    EXPECT_EQ(got.lineEnds, expected.lineEnds) << what;
    EXPECT_EQ(got.questionMarks, expected.questionMarks) << what;
    EXPECT_EQ(got.lineFeeds, expected.lineFeeds) << what;
}

// Every byte of a chunk must land in its own bit: both marks, the vector
// and the word-at-a-time way, at each of the 64 places, between neighbours
// one above or below the marked bytes and high bytes.
TEST(ChunkMarks, EachByteInItsOwnBit) {
    const char fillers[] = {'a', '\0',   '\x09', '\x0b', '\x0c', '\x0e', '>',
                            '@', '\x7f', '\x80', '\x8d', '\xbf', '\xff'};
    for (const char filler : fillers) {
        for (std::size_t at = 0; at < kChunkBytes; ++at) {
            for (const char marked : {'\r', '?', '\n'}) {
                std::string chunk(kChunkBytes, filler);
                chunk[at] = marked;
                chunk[(at * 7 + 3) % kChunkBytes] = '\r';
                chunk[(at * 5 + 11) % kChunkBytes] = '?';
                const ChunkMarks expected = naiveMarks(chunk.data(), kChunkBytes);
                const std::string what = "at " + std::to_string(at) + ", filler " + std::to_string(int(filler));
                expectMarks(markChunk(chunk.data()), expected, what);
                expectMarks(markChunkWordwise(chunk.data()), expected, what + " (wordwise)");
            }
        }
    }
}

TEST(ChunkMarks, ShortChunkLeavesTheBitsBeyondClear) {
    const std::string full(kChunkBytes, '\r');
    for (std::size_t length = 0; length < kChunkBytes; ++length) {
        expectMarks(markShortChunk(full.data(), length), naiveMarks(full.data(), length),
                    "length " + std::to_string(length));
    }
}

}  // namespace
}  // namespace quendra::conversion
