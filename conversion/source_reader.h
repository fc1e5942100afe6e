#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quendra::conversion {

enum class LineKind { Header, Title, Code, Ignored };

// Removes leading and trailing space characters (never tabs).
std::string_view trimSpaces(std::string_view line);

// The kind of a cleaned, non-empty line, by its first character's code.
LineKind classifyLine(std::string_view cleaned);

// Thrown when the source cannot be opened or read.
struct SourceError {
    std::string reason;  // "cannot open", "cannot read"
    std::string detail;  // the system's message
};

// Reads a source file as lines. A line ends at CR LF or at a CR alone; an LF
// alone stays inside the line. The file is read in fixed-size blocks, so
// memory follows the longest line, never the file's size.
class SourceReader {
public:
    explicit SourceReader(const std::string& path, std::size_t blockSize = 64 * 1024);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // The next raw line, without its line end; valid until the next call.
    // False at the end of the file. Throws SourceError.
    bool nextLine(std::string_view& line);

private:
    bool refill();

    std::unique_ptr<platform::SequentialFile> file_;
    std::unique_ptr<char[]> block_;  // left uninitialised: read() fills it
    std::size_t blockSize_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool skipLeadingLf_ = false;  // the previous line ended with a CR at a block's end
    std::string longLine_;        // a line that spans blocks
};

}  // namespace quendra::conversion
