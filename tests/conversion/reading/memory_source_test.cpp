#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion/reading/memory_source.h"
#include "conversion/reading/source_reader.h"

namespace quendra::conversion {
namespace {

std::vector<std::string> linesInMemory(const std::string& bytes, std::size_t blockSize) {
    SourceReader reader(std::make_unique<MemorySource>(bytes), blockSize);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.nextLine(line)) lines.emplace_back(line);
    return lines;
}

// The bytes are handed out where they lie, block by block: the block edges
// fall between CR and LF, inside lines and at their ends.
TEST(MemorySource, SameLinesAsAFileWhateverTheBlockSize) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\r\nc", {"a\nb", "c"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n\r\nxyz", {"", "", "xyz"}},
        {std::string(300, 'x') + "\r\ny", {std::string(300, 'x'), "y"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        for (std::size_t block : {1u, 2u, 3u, 7u, 64u, 65536u}) {
            EXPECT_EQ(linesInMemory(c.bytes, block), c.lines) << "block size " << block;
        }
    }
}

}  // namespace
}  // namespace quendra::conversion
