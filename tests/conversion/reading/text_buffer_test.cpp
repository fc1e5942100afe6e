#include <gtest/gtest.h>

#include <string>

#include "conversion/reading/text_buffer.h"

namespace quendra::conversion {
namespace {

// The short copies overlap two fixed-size moves: every length around their
// sizes must come out whole, with nothing written past its end.
TEST(TextBuffer, CopyPieceCopiesEveryLengthExactly) {
    std::string source(80, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('!' + i);
    for (std::size_t length = 0; length <= source.size(); ++length) {
        std::string target(source.size() + 8, '.');
        char* end = copyPiece(target.data(), std::string_view(source).substr(0, length));
        EXPECT_EQ(end, target.data() + length);
        EXPECT_EQ(target, source.substr(0, length) + std::string(target.size() - length, '.')) << length;
    }
}

// Writes piece at the end of buffer, the way the run writes its pieces.
void put(TextBuffer& buffer, std::string_view piece) {
    char* start = buffer.room(piece.size());
    buffer.grow(static_cast<std::size_t>(copyPiece(start, piece) - start));
}

TEST(TextBuffer, AppendsGrowsAndCutsBack) {
    TextBuffer buffer;
    std::string expected;
    for (int i = 0; i < 500; ++i) {  // well past the first allocation
        std::string piece = std::to_string(i);
        piece += "=Infinite Lives\r\n";
        put(buffer, piece);
        put(buffer, ",");
        expected += piece + ',';
    }
    EXPECT_EQ(buffer.view(), expected);

    char* room = buffer.room(3);
    room[0] = 'c';
    room[1] = '1';
    buffer.grow(2);
    EXPECT_EQ(buffer.view(), expected + "c1");

    buffer.cutBack(5);
    EXPECT_EQ(buffer.view(), expected.substr(0, 5));
    buffer.cutBack(100);  // never longer than it was
    EXPECT_EQ(buffer.size(), 5u);
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    put(buffer, "again");
    EXPECT_EQ(buffer.view(), "again");
}

}  // namespace
}  // namespace quendra::conversion
