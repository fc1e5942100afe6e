// The source reader: lines as the run reads them (CR LF or CR end them, an
// LF alone does not), whatever the blocks they are read in, with their
// question marks and line feeds marked.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/reading/memory_source.h"
#include "conversion/reading/source_reader.h"
#include "support/temp_dir.h"

namespace quendra::conversion {
namespace {

using testing::TempDir;

std::vector<std::string> readLines(const std::string& bytes, std::size_t blockSize) {
    TempDir dir;
    const auto path = dir.file("source");
    testing::writeBytes(path, bytes);
    SourceReader reader(path, blockSize);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.nextLine(line)) lines.emplace_back(line);
    return lines;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class SourceReaderLines : public ::testing::TestWithParam<ReaderCase> {};

// Every case is read with block sizes that put the block edge everywhere,
// including between a CR and its LF.
TEST_P(SourceReaderLines, SameLinesWhateverTheBlockSize) {
    const ReaderCase& c = GetParam();
    for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 4096u}) {
        EXPECT_EQ(readLines(c.bytes, block), c.lines) << "block size " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SourceReaderLines,
    ::testing::Values(
        ReaderCase{"crlf", "a\r\nb\r\n", {"a", "b"}}, ReaderCase{"cr_alone", "a\rb\r", {"a", "b"}},
        ReaderCase{"no_final_end", "a\r\nb", {"a", "b"}}, ReaderCase{"lf_stays_inside", "a\nb\r\nc\n", {"a\nb", "c\n"}},
        ReaderCase{"lf_only_file_is_one_line", "#x\n\"t\n1\n", {"#x\n\"t\n1\n"}},
        ReaderCase{"empty_lines_count", "\r\n\r\n\r\nx", {"", "", "", "x"}},
        ReaderCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}}, ReaderCase{"lf_cr", "a\n\rb", {"a\n", "b"}},
        ReaderCase{"cr_lf_lf", "a\r\n\nb", {"a", "\nb"}}, ReaderCase{"final_empty_line", "a\r\n\r\n", {"a", ""}},
        ReaderCase{"nul_and_high_bytes", std::string("\0\xff\x80\r\n", 5), {std::string("\0\xff\x80", 3)}},
        ReaderCase{"empty_file", "", {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SourceReader, LongLineSpanningManyBlocks) {
    const std::string longLine(10000, 'x');
    EXPECT_EQ(readLines(longLine + "\r\ny", 64), (std::vector<std::string>{longLine, "y"}));
}

struct ExpectedLine {
    std::string text;
    bool holdsQuestionMark;
    bool holdsLineFeed;
    bool operator==(const ExpectedLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExpectedLine& line) {
    return out << ::testing::PrintToString(line.text) << (line.holdsQuestionMark ? " with ?" : "")
               << (line.holdsLineFeed ? " with LF" : "");
}

ExpectedLine expectedLine(const std::string& text) {
    return {text, text.find('?') != std::string::npos, text.find('\n') != std::string::npos};
}

// The plain reading of the line rules, byte by byte.
std::vector<ExpectedLine> splitPlainly(const std::string& bytes) {
    std::vector<ExpectedLine> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            line += bytes[i];
            continue;
        }
        lines.push_back(expectedLine(line));
        line.clear();
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    if (!line.empty()) lines.push_back(expectedLine(line));
    return lines;
}

std::vector<ExpectedLine> readRawLines(const std::string& bytes, std::size_t blockSize) {
    SourceReader reader(std::make_unique<MemorySource>(bytes), blockSize);
    std::vector<ExpectedLine> lines;
    RawLine line;
    while (reader.nextLine(line)) {
        lines.push_back({std::string(line.text), line.holdsQuestionMark, line.holdsLineFeed});
    }
    return lines;
}

// Lines of every length up to a few chunks of 64 bytes, with line ends,
// lone LFs and question marks anywhere, against block sizes that do and do
// not divide the chunk: the fast path and the path across blocks must
// agree on every line and on whether it holds a "?" or an LF.
TEST(SourceReader, LinesAndQuestionMarksAgreeWithAPlainReading) {
    const char pieces[] = {'8', '0', 'F', ' ', '"', '#', '?', '\r', '\n', '\x80', '\xff', '\0'};
    std::uint32_t random = 12345;
    auto next = [&random](std::uint32_t bound) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % bound;
    };
    std::string bytes;
    while (bytes.size() < 40000) {
        const std::uint32_t length = next(4) == 0 ? next(200) : next(24);
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t pick = next(40);
            bytes += pick < std::size(pieces) ? pieces[pick] : static_cast<char>('A' + pick % 6);
        }
        bytes += next(3) == 0 ? "\r" : "\r\n";
    }
    const auto expected = splitPlainly(bytes);
    for (std::size_t block : {1u, 5u, 63u, 64u, 65u, 100u, 4096u, 65536u}) {
        EXPECT_EQ(readRawLines(bytes, block), expected) << "block size " << block;
        EXPECT_EQ(readRawLines(bytes.substr(0, bytes.size() - 1), block),
                  splitPlainly(bytes.substr(0, bytes.size() - 1)))
            << "without the last byte, block size " << block;
    }
}

TEST(SourceReader, MissingFileIsAnOpenFailure) {
    TempDir dir;
    try {
        SourceReader reader(dir.file("missing.inf"));
        FAIL() << "no error";
    } catch (const SourceError& error) {
        EXPECT_EQ(error.reason, "cannot open");
        EXPECT_EQ(error.detail, "No such file or directory");
    }
}

#ifndef _WIN32
TEST(SourceReader, ReadFailureIsReported) {
    TempDir dir;  // a directory opens, but reading it fails
    SourceReader reader(dir.str());
    std::string_view line;
    try {
        reader.nextLine(line);
        FAIL() << "no error";
    } catch (const SourceError& error) {
        EXPECT_EQ(error.reason, "cannot read");
    }
}
#endif

}  // namespace
}  // namespace quendra::conversion
