#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/reading/byte_search.h"
#include "conversion/reading/byte_source.h"
#include "conversion/inlining.h"

namespace quendra::conversion {

// Thrown when the source cannot be opened or read.
struct SourceError {
    std::string reason;  // "cannot open", "cannot read"
    std::string detail;  // the system's message
};

// One raw line, without its line end, and whether it holds a "?" or an LF
// (found in the same pass over the bytes as the line's end). An LF in a
// line's text is one that follows no CR.
struct RawLine {
    std::string_view text;
    bool holdsQuestionMark = false;
    bool holdsLineFeed = false;
};

// Reads a source as lines. A line ends at CR LF or at a CR alone; an LF
// alone stays inside the line. The source is read in fixed-size blocks, so
// memory follows the longest line, never the source's size.
class SourceReader {
public:
    // In the page each block read is a call out to JavaScript (emscripten's
    // file system, then the page's reads of the File): fewer, larger ones
    // there, still small enough to stay in the processor's cache as the
    // block is parsed (100 MiB, 8 page runs each: median 450-488 ms at
    // 256 KiB against 502-506 ms at 64 KiB; 1 MiB, in one bench run, was
    // no faster).
#if defined(__EMSCRIPTEN__)
    static constexpr std::size_t kDefaultBlockSize = 256 * 1024;
#else
    static constexpr std::size_t kDefaultBlockSize = 64 * 1024;
#endif

    // The source file at path. Throws SourceError when it cannot be opened.
    explicit SourceReader(const std::string& path, std::size_t blockSize = kDefaultBlockSize);
    explicit SourceReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize = kDefaultBlockSize);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // The next raw line, without its line end; valid until the next call.
    // False at the end of the file. Throws SourceError.
    QUENDRA_INLINE_PER_LINE bool nextLine(RawLine& line) {
        if (!marksValid_ && !startMarks()) return nextLineAcrossBlocks(line);
        const char* const blockEnd = block_ + end_;
        for (;;) {
            if (lineEnds_ != 0) {
                const auto at = static_cast<unsigned>(std::countr_zero(lineEnds_));
                const char* cr = chunk_ + at;
                if (cr + 1 == blockEnd) break;  // whether an LF follows is in the next block
                const std::uint64_t before = (std::uint64_t{1} << at) - 1;
                const char* begin = block_ + pos_;
                line.text = std::string_view(begin, static_cast<std::size_t>(cr - begin));
                const bool marked = markEarlier_ || (marks_ & before) != 0;
                markEarlier_ = false;
                pos_ = static_cast<std::size_t>(cr - block_) + (cr[1] == '\n' ? 2 : 1);
                lineEnds_ &= lineEnds_ - 1;
                marks_ &= ~before;
                line.holdsQuestionMark = false;
                line.holdsLineFeed = false;
                if (marked) [[unlikely]]
                    lookCloser(line);
                return true;
            }
            markEarlier_ = markEarlier_ || marks_ != 0;
            if (static_cast<std::size_t>(blockEnd - chunk_) <= kChunkBytes) break;
            chunk_ += kChunkBytes;
            markFrom(chunk_, blockEnd, chunk_[-1] == '\r');
        }
        marksValid_ = false;
        return nextLineAcrossBlocks(line);
    }

    // The same, for callers that need only the text.
    bool nextLine(std::string_view& line) {
        RawLine raw;
        const bool got = nextLine(raw);
        line = raw.text;
        return got;
    }

private:
    // Marks the block from pos_ on, unless pos_ stands at its end or right
    // after a CR that ended the previous block.
    bool startMarks() {
        if (skipLeadingLf_ || pos_ >= end_) return false;
        chunk_ = block_ + pos_;
        markFrom(chunk_, block_ + end_, false);
        markEarlier_ = false;
        marksValid_ = true;
        return true;
    }

    // afterCr: the byte before chunk is a CR, so an LF first in the chunk
    // ends that line.
    void markFrom(const char* chunk, const char* blockEnd, bool afterCr) {
        const auto left = static_cast<std::size_t>(blockEnd - chunk);
        const ChunkMarks marks = left >= kChunkBytes ? markChunk(chunk) : markShortChunk(chunk, left);
        lineEnds_ = marks.lineEnds;
        // The LF of a CR LF ends a line and is no mark.
        marks_ = marks.questionMarks | (marks.lineFeeds & ~((marks.lineEnds << 1) | std::uint64_t{afterCr}));
    }

    // Sets what a line with a mark holds (a "?", an LF or both); rare, so
    // kept out of line.
    static void lookCloser(RawLine& line);

    // The line from pos_ on, taking as many blocks as it spans.
    bool nextLineAcrossBlocks(RawLine& line);
    bool nextLineAcrossBlocks(std::string_view& line);
    bool refill();

    std::unique_ptr<ByteSource> bytes_;
    std::unique_ptr<char[]> scratch_;  // left uninitialised: the source fills it
    std::size_t blockSize_;
    const char* block_ = nullptr;  // the bytes at hand, in scratch_ or the source's own memory
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool skipLeadingLf_ = false;  // the previous line ended with a CR at a block's end

    // The line ends and marks of the 64 bytes at chunk_, those before pos_
    // cleared; whether the line begun at pos_ holds a mark ahead of chunk_.
    // A mark is a "?" or an LF that may follow no CR: each line with one is
    // looked at again, which sets holdsQuestionMark and holdsLineFeed exactly.
    bool marksValid_ = false;
    const char* chunk_ = nullptr;
    std::uint64_t lineEnds_ = 0;
    std::uint64_t marks_ = 0;
    bool markEarlier_ = false;

    std::string longLine_;  // a line that spans blocks
};

}  // namespace quendra::conversion
