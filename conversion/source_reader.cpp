/*
 * Splits a file into lines that end at CR LF or at a lone CR, reading it in fixed blocks. refill
 * loads the next block, and nextLine returns a line that sits inside one block as a view into it.
 * A line that crosses a block edge is gathered in longLine_, and a CR that ends a block is carried
 * over in skipLeadingLf_.
 */
#include "conversion/source_reader.h"

#include <cstring>

namespace quendra::conversion {

std::string_view trimSpaces(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(' ');
    // For "  ab " first is 2 and last is 3, giving "ab"; an empty or all-space line gives an empty
    // view.
    return line.substr(first, last - first + 1);
}

LineKind classifyLine(std::string_view cleaned) {
    // The line must not be empty, since front() is read unchecked; only uppercase hex letters
    // count as Code.
    const unsigned char c = static_cast<unsigned char>(cleaned.front());
    if (c == '#') return LineKind::Header;
    if (c == '"') return LineKind::Title;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return LineKind::Code;
    return LineKind::Ignored;
}

SourceReader::SourceReader(const std::string& path, std::size_t blockSize)
    : block_(new char[blockSize == 0 ? 1 : blockSize]), blockSize_(blockSize == 0 ? 1 : blockSize) {
    try {
        file_ = std::make_unique<platform::SequentialFile>(path);
    } catch (const platform::FileError& error) {
        throw SourceError{"cannot open", error.message};
    }
}

bool SourceReader::refill() {
    if (atEnd_) return false;
    std::size_t got = 0;
    try {
        got = file_->read(block_.get(), blockSize_);
    } catch (const platform::FileError& error) {
        throw SourceError{"cannot read", error.message};
    }
    pos_ = 0;
    end_ = got;
    // Once read returns zero bytes, atEnd_ stops every later call from reading again.
    if (got == 0) atEnd_ = true;
    return got > 0;
}

bool SourceReader::nextLine(std::string_view& line) {
    longLine_.clear();
    bool started = false;  // some byte of this line has been seen
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (!started) return false;
            line = longLine_;
            return true;
        }
        // A CR that was the previous block's last byte may be the first half of CR LF, so an LF
        // opening this block is dropped.
        if (skipLeadingLf_) {
            skipLeadingLf_ = false;
            if (block_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        started = true;
        const char* begin = block_.get() + pos_;
        const std::size_t available = end_ - pos_;
        const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', available));
        if (cr == nullptr) {
            longLine_.append(begin, available);
            pos_ = end_;
            continue;
        }
        const auto length = static_cast<std::size_t>(cr - begin);
        pos_ += length + 1;
        if (pos_ < end_) {
            if (block_[pos_] == '\n') ++pos_;
        } else {
            skipLeadingLf_ = true;
        }
        // A line wholly inside this block is returned without copying and stays valid only until
        // the next refill.
        if (longLine_.empty()) {
            line = std::string_view(begin, length);
        } else {
            longLine_.append(begin, length);
            line = longLine_;
        }
        return true;
    }
}

}  // namespace quendra::conversion
