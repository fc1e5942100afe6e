#include <gtest/gtest.h>

#include <string>

#include "conversion/byte_search.h"

namespace quendra::conversion {
namespace {

// The word-at-a-time search must agree with memchr wherever the byte stands
// (before, inside and after whole words, at the very end) and whatever the
// bytes around it are: high bytes and the byte one below or above the
// wanted one are where such searches go wrong.
TEST(ByteSearch, WordwiseAgreesWithMemchr) {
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
                    const char* expected =
                        static_cast<const char*>(std::memchr(text.data(), wanted, text.size()));
                    EXPECT_EQ(findByteWordwise(text.data(), text.size(), wanted), expected)
                        << "length " << length << ", at " << at << ", filler " << int(filler);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quendra::conversion
