/*
 * Streams a region file through a line state machine that tells which bytes belong to sections to
 * keep. SectionReader takes the file in chunks, so a mark, line end or section line may be split
 * across them. It passes a UTF-8 byte order mark, and holds a line of optional blanks and '['
 * until its end so that decide can judge its key. It hands kept sections' bytes to sink in file
 * order. SectionFilter's decide drops and counts sections whose key is in a set. readRegionFile
 * feeds a file to such a consumer block by block.
 */
#include "conversion/replacing/section_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "conversion/reading/line_rules.h"
#include "conversion/run_failure.h"
#include "platform/ascii_case.h"
#include "platform/file.h"

namespace quendra::conversion {

namespace {

// Blanks around a section line are held while they may still stand before
// or after a name that matters; past this many the line is taken for text.
constexpr std::size_t kBlanksHeldAtMost = 1 << 16;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Trims spaces and tabs at both ends, then folds case, so " [AB_1.2] \t" and "[ab_1.2]" give one
// key.
std::string sectionKey(std::string_view sectionLine) {
    std::size_t first = 0, end = sectionLine.size();
    while (first < end && isBlank(sectionLine[first])) ++first;
    while (end > first && isBlank(sectionLine[end - 1])) --end;
    return platform::foldedCase(sectionLine.substr(first, end - first));
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// platform::foldCase on eight bytes at once: 0x20 added to each byte from 'A' to 'Z'.
std::uint64_t foldCaseWord(std::uint64_t word) {
    const std::uint64_t low7 = word & (kEveryByte * 0x7f);
    const std::uint64_t fromA = low7 + kEveryByte * (0x80 - 'A');      // high bit: byte >= 'A'
    const std::uint64_t pastZ = low7 + kEveryByte * (0x80 - 'Z' - 1);  // high bit: byte > 'Z'
    // The high bit stays set only for bytes 'A' through 'Z' whose own high bit was clear. For 'A'
    // (0x41), 0x41+0x3f = 0x80 sets it, and 0x41+0x25 = 0x66 does not clear it. Masking to 7 bits
    // first keeps every sum within its byte.
    const std::uint64_t upper = fromA & ~pastZ & ~word & (kEveryByte * 0x80);
    // Shifting each 0x80 mark right by two gives 0x20 in the same byte, and setting that bit in
    // 'A'..'Z' adds 0x20.
    return word | (upper >> 2);
}

std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9e3779b97f4a7c15u;
    return hash ^ (hash >> 29);
}

}  // namespace

// Eight bytes a step: the section line of every record is hashed.
std::uint64_t sectionKeyHash(std::string_view sectionLine) {
    std::size_t first = 0, end = sectionLine.size();
    while (first < end && isBlank(sectionLine[first])) ++first;
    while (end > first && isBlank(sectionLine[end - 1])) --end;
    // The trimmed length is mixed in first, so a tail word padded with zeros does not hash like a
    // longer key ending in zero bytes.
    std::uint64_t hash = mixWord(0xcbf29ce484222325u, end - first);
    std::size_t at = first;
    for (; at + 8 <= end; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, sectionLine.data() + at, 8);
        hash = mixWord(hash, foldCaseWord(word));
    }
    if (at < end) {
        std::uint64_t word = 0;
        std::memcpy(&word, sectionLine.data() + at, end - at);
        hash = mixWord(hash, foldCaseWord(word));
    }
    return hash;
}

std::string_view recordSectionLine(std::string_view record) {
    return record.substr(0, record.find('\r'));
}

SectionReader::SectionReader(std::size_t longestKey, Decide decide, Sink sink)
    : longestKey_(longestKey), decide_(std::move(decide)), sink_(std::move(sink)) {}

void SectionReader::take(std::string_view bytes) {
    // passedUpTo_ indexes this chunk only: bytes before it are held or handed on, and bytes from
    // it on are still owed to the current section.
    passedUpTo_ = 0;
    std::size_t at = 0;
    while (at < bytes.size()) at = step(bytes, at);
    // What is neither held nor passed yet belongs to the section under way.
    if (keeping_ && passedUpTo_ < bytes.size()) keep(bytes.substr(passedUpTo_));
}

// Takes what the state allows from at on; returns where the next step starts.
std::size_t SectionReader::step(std::string_view bytes, std::size_t at) {
    switch (state_) {
        case State::FileStart:
            if (held_.size() < kUtf8ByteOrderMark.size() && bytes[at] == kUtf8ByteOrderMark[held_.size()]) {
                held_ += bytes[at];
                passedUpTo_ = at + 1;
                if (held_.size() == kUtf8ByteOrderMark.size()) {
                    // Passed on, but what follows it still starts a line.
                    if (sink_) sink_(held_);
                    held_.clear();
                    state_ = State::LineStart;
                }
                return at + 1;
            }
            // No mark: what looked like its start begins the first line, which
            // is then no section line.
            state_ = held_.empty() ? State::LineStart : State::InLine;
            passHeld();
            return at;
        case State::InLine: {
            const void* cr = std::memchr(bytes.data() + at, '\r', bytes.size() - at);
            if (cr == nullptr) return bytes.size();
            state_ = State::AfterCR;
            return static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data()) + 1;
        }
        case State::AfterCR:
            state_ = State::LineStart;
            // A CR alone also ends a line; an LF right after it, even one at the start of the next
            // chunk, is taken as part of that line end.
            return bytes[at] == '\n' ? at + 1 : at;
        case State::LineStart:
            return takeLineStart(bytes, at);
        case State::HeldLine:
            return takeHeldLine(bytes, at);
    }
    return bytes.size();
}

std::size_t SectionReader::takeLineStart(std::string_view bytes, std::size_t at) {
    // The line before, with its end, goes as its section goes.
    if (keeping_ && passedUpTo_ < at) keep(bytes.substr(passedUpTo_, at - passedUpTo_));
    passedUpTo_ = at;
    const char byte = bytes[at];
    if (isBlank(byte) && held_.size() < kBlanksHeldAtMost) {
        held_ += byte;
        passedUpTo_ = at + 1;
        return at + 1;
    }
    if (byte == '[') {
        heldBlanks_ = held_.size();
        held_ += byte;
        heldNameEnd_ = held_.size();
        passedUpTo_ = at + 1;
        state_ = State::HeldLine;
        return at + 1;
    }
    // Any other first byte makes a text line: held blanks go out with the current section, and the
    // byte is taken again in InLine.
    passHeld();
    state_ = State::InLine;
    return at;
}

std::size_t SectionReader::takeHeldLine(std::string_view bytes, std::size_t at) {
    const void* cr = std::memchr(bytes.data() + at, '\r', bytes.size() - at);
    const std::size_t end =
        cr == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    const std::string_view piece = bytes.substr(at, end - at);
    for (std::size_t i = piece.size(); i > 0; --i) {
        if (!isBlank(piece[i - 1])) {
            // Points just past the last non-blank byte held so far; a piece of only blanks leaves
            // the end where it was.
            heldNameEnd_ = held_.size() + i;
            break;
        }
    }
    held_ += piece;
    passedUpTo_ = end;
    // longestKey_ is at least the length of any key, so a longer name cannot match. With
    // longestKey_ 13, "[ABCD_123.456]" spans 14 bytes to its last non-blank, and is kept without
    // asking decide.
    if (heldNameEnd_ - heldBlanks_ > longestKey_ || held_.size() - heldNameEnd_ > kBlanksHeldAtMost) {
        // A name longer than any that matters: its section is kept unasked.
        keeping_ = true;
        passHeld();
        state_ = State::InLine;
    } else if (cr != nullptr) {
        decideHeld();
        state_ = State::InLine;
    }
    return end;
}

void SectionReader::passHeld() {
    if (keeping_) keep(held_);
    held_.clear();
}

void SectionReader::decideHeld() {
    // keeping_ is set before passHeld, so the section line itself goes out under its own decision.
    keeping_ = decide_(sectionKey(std::string_view(held_).substr(heldBlanks_, heldNameEnd_ - heldBlanks_)));
    passHeld();
}

void SectionReader::finish() {
    // A file whose last line is a section line with no line end is decided here.
    if (state_ == State::HeldLine) {
        decideHeld();
    } else {
        passHeld();
    }
    state_ = State::InLine;
}

bool SectionReader::keptEndsInsideALine() const {
    if (!keptAny_) return false;
    // Only a CR ends a line here, as in step, so kept text ending in a lone LF counts as inside a
    // line.
    return !(lastKept_ == '\r' || (lastKept_ == '\n' && beforeLastKept_ == '\r'));
}

void SectionReader::keep(std::string_view bytes) {
    if (bytes.empty()) return;
    if (sink_) sink_(bytes);
    beforeLastKept_ = bytes.size() >= 2 ? bytes[bytes.size() - 2] : lastKept_;
    lastKept_ = bytes.back();
    keptAny_ = true;
}

SectionFilter::SectionFilter(SectionNames leftOut, Sink sink)
    : reader_(
          longestOf(leftOut),
          [this](const std::string& key) {
              // Returning true keeps the section. Each section line whose key is in the set is
              // left out and counted, duplicates included.
              if (leftOut_.count(key) == 0) return true;
              ++sectionsLeftOut_;
              return false;
          },
          std::move(sink)) {
    for (const std::string& name : leftOut) leftOut_.insert(sectionKey(name));
}

std::size_t SectionFilter::longestOf(const SectionNames& names) {
    std::size_t longest = 0;
    // Uses the names' raw sizes; trimming and folding never lengthen a name, so this bounds every
    // key.
    for (const std::string& name : names) longest = std::max(longest, name.size());
    return longest;
}

void readRegionFile(const std::string& path, const std::function<bool(std::string_view bytes)>& take) {
    platform::FileResult<platform::SequentialFile> file = platform::SequentialFile::open(path);
    if (!file) throw RunFailure{"cannot open", path, file.error().message};
    constexpr std::size_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        const platform::FileResult<std::size_t> got = file.value().read(block.get(), kBlock);
        if (!got) throw RunFailure{"cannot read", path, got.error().message};
        if (got.value() == 0 || !take({block.get(), got.value()})) return;
    }
}

}  // namespace quendra::conversion
