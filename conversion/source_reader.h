#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/byte_search.h"
#include "conversion/byte_source.h"

namespace quendra::conversion {

enum class LineKind { Header, Title, Code, Ignored };

// Removes leading and trailing space characters (never tabs).
inline std::string_view trimSpaces(std::string_view line) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    while (begin != end && *begin == ' ') ++begin;
    while (end != begin && end[-1] == ' ') --end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The kind of a cleaned, non-empty line, by its first character's code.
inline LineKind classifyLine(std::string_view cleaned) {
    const unsigned char c = static_cast<unsigned char>(cleaned.front());
    if (c == '#') return LineKind::Header;
    if (c == '"') return LineKind::Title;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return LineKind::Code;
    return LineKind::Ignored;
}

// Thrown when the source cannot be opened or read.
struct SourceError {
    std::string reason;  // "cannot open", "cannot read"
    std::string detail;  // the system's message
};

// Reads a source as lines. A line ends at CR LF or at a CR alone; an LF
// alone stays inside the line. The source is read in fixed-size blocks, so
// memory follows the longest line, never the source's size.
class SourceReader {
public:
    static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

    // The source file at path. Throws SourceError when it cannot be opened.
    explicit SourceReader(const std::string& path, std::size_t blockSize = kDefaultBlockSize);
    explicit SourceReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize = kDefaultBlockSize);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // The next raw line, without its line end; valid until the next call.
    // False at the end of the file. Throws SourceError.
    bool nextLine(std::string_view& line) {
        // Most lines end inside the block, away from its edge.
        if (!skipLeadingLf_ && pos_ < end_) {
            const char* begin = block_ + pos_;
            const char* cr = findByte(begin, end_ - pos_, '\r');
            if (cr != nullptr && cr + 1 < block_ + end_) {
                line = std::string_view(begin, static_cast<std::size_t>(cr - begin));
                pos_ += line.size() + (cr[1] == '\n' ? 2 : 1);
                return true;
            }
        }
        return nextLineAcrossBlocks(line);
    }

private:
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
    std::string longLine_;        // a line that spans blocks
};

}  // namespace quendra::conversion
