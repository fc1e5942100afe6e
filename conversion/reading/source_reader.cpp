/*
 * Holds SourceReader's slow paths: refilling the block from its ByteSource, and reading a line
 * that spans blocks, gathered in longLine_ and split at CR or CR LF. The inline nextLine falls
 * back here whenever its 64-byte marks cannot settle a line, and lookCloser scans a marked line
 * again to set its flags exactly.
 */
#include "conversion/reading/source_reader.h"

#include <cstring>
#include <utility>

#include "conversion/reading/source_file.h"

namespace quendra::conversion {

SourceReader::SourceReader(const std::string& path, std::size_t blockSize)
    : SourceReader(std::make_unique<SourceFile>(path), blockSize) {}

// A block size of zero is raised to one, so each read can return at least one byte.
SourceReader::SourceReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize)
    : bytes_(std::move(bytes)),
      scratch_(new char[blockSize == 0 ? 1 : blockSize]),
      blockSize_(blockSize == 0 ? 1 : blockSize) {}

SourceReader::~SourceReader() = default;

bool SourceReader::refill() {
    if (atEnd_) return false;
    const std::string_view got = bytes_->nextBlock(scratch_.get(), blockSize_);
    block_ = got.data();
    pos_ = 0;
    end_ = got.size();
    // The first empty block sets atEnd_, so the source is never read past its end.
    if (got.empty()) atEnd_ = true;
    return !got.empty();
}

void SourceReader::lookCloser(RawLine& line) {
    // A marked line holds a "?" or an LF: without an LF, it holds a "?".
    line.holdsLineFeed = findByte(line.text.data(), line.text.size(), '\n') != nullptr;
    // A marked line without an LF can only owe its mark to a "?", so the scan for one is skipped.
    line.holdsQuestionMark = !line.holdsLineFeed || containsQuestionMark(line.text);
}

bool SourceReader::nextLineAcrossBlocks(RawLine& line) {
    if (!nextLineAcrossBlocks(line.text)) return false;
    line.holdsLineFeed = findByte(line.text.data(), line.text.size(), '\n') != nullptr;
    line.holdsQuestionMark = containsQuestionMark(line.text);
    return true;
}

bool SourceReader::nextLineAcrossBlocks(std::string_view& line) {
    longLine_.clear();
    bool started = false;  // some byte of this line has been seen
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (!started) return false;
            line = longLine_;
            return true;
        }
        // The last block ended on a CR, so an LF first in this block completes that CR LF and is
        // dropped.
        if (skipLeadingLf_) {
            skipLeadingLf_ = false;
            if (block_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        started = true;
        const char* begin = block_ + pos_;
        const std::size_t available = end_ - pos_;
        const char* cr = findByte(begin, available, '\r');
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
        // A line that lies within one block is a view into it; a line begun in an earlier block is
        // finished in longLine_.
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
