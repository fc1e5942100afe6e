#include "conversion/section_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quendra::conversion {

SectionFilter::SectionFilter(SectionNames leftOut, Sink sink) : leftOut_(std::move(leftOut)), sink_(std::move(sink)) {
    for (const std::string& name : leftOut_) longestName_ = std::max(longestName_, name.size());
}

// Between two section starts the bytes go on (or not) in one piece: a
// section start is a "[" at a line's start, found with memchr.
void SectionFilter::take(std::string_view bytes) {
    std::size_t at = mode_ == Mode::ReadingName ? readName(bytes, 0) : 0;
    while (at < bytes.size()) {
        const std::size_t next = nextSectionStart(bytes, at);
        const std::size_t end = next == std::string_view::npos ? bytes.size() : next;
        if (mode_ == Mode::Keeping) keep(bytes.substr(at, end - at));
        if (next == std::string_view::npos) break;
        mode_ = Mode::ReadingName;
        name_.clear();
        at = readName(bytes, next);
    }
    if (!bytes.empty()) lastByte_ = bytes.back();
}

// Where the next "[" that begins a line stands, from `from` on: a line
// begins at the file's start and after CR or LF.
std::size_t SectionFilter::nextSectionStart(std::string_view bytes, std::size_t from) const {
    while (from < bytes.size()) {
        const void* found = std::memchr(bytes.data() + from, '[', bytes.size() - from);
        if (found == nullptr) return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const char before = at == 0 ? lastByte_ : bytes[at - 1];
        if (before == '\r' || before == '\n') return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// Takes a name line's bytes from at on, up to its end (not taken) or until
// it is longer than any name left out; decides then. Returns where the
// bytes that follow begin.
std::size_t SectionFilter::readName(std::string_view bytes, std::size_t at) {
    while (at < bytes.size()) {
        const char byte = bytes[at];
        if (byte == '\r' || byte == '\n') {
            decideName();
            return at;
        }
        name_ += byte;
        ++at;
        // Longer than any name left out: it is a section that stays.
        if (name_.size() > longestName_) {
            decideName();
            return at;
        }
    }
    return at;
}

void SectionFilter::decideName() {
    if (leftOut_.count(name_) != 0) {
        mode_ = Mode::LeavingOut;
        ++sectionsLeftOut_;
    } else {
        mode_ = Mode::Keeping;
        keep(name_);
    }
    name_.clear();
}

void SectionFilter::finish() {
    if (mode_ == Mode::ReadingName) decideName();
}

void SectionFilter::keep(std::string_view bytes) {
    if (bytes.empty()) return;
    sink_(bytes);
    lastKept_ = bytes.back();
}

}  // namespace quendra::conversion
