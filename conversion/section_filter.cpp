#include "conversion/section_filter.h"

#include <algorithm>
#include <utility>

namespace quendra::conversion {

SectionFilter::SectionFilter(const SectionNames& leftOut, Sink sink) : leftOut_(leftOut), sink_(std::move(sink)) {
    for (const std::string& name : leftOut_) longestName_ = std::max(longestName_, name.size());
}

void SectionFilter::take(std::string_view bytes) {
    // Runs of bytes inside a line go on (or not) at once; the rare line
    // starts and name lines go byte by byte.
    std::size_t runStart = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        const bool ordinary = !atLineStart_ && !afterCr_ && mode_ != Mode::ReadingName && byte != '\r' && byte != '\n';
        if (ordinary) continue;
        if (mode_ == Mode::Keeping) keep(bytes.substr(runStart, at - runStart));
        takeByte(byte);
        runStart = at + 1;
    }
    if (mode_ == Mode::Keeping) keep(bytes.substr(runStart));
}

void SectionFilter::takeByte(char byte) {
    if (afterCr_) {
        afterCr_ = false;
        if (byte != '\n') atLineStart_ = true;  // a CR alone ended the line
    }
    if (atLineStart_) {
        atLineStart_ = false;
        if (byte == '[') {
            mode_ = Mode::ReadingName;
            name_.assign(1, byte);
            return;
        }
    }
    if (mode_ == Mode::ReadingName) {
        if (byte != '\r' && byte != '\n') {
            name_ += byte;
            // Longer than any name left out: it is a section that stays.
            if (name_.size() > longestName_) decideName();
            return;
        }
        decideName();
    }
    if (byte == '\r') afterCr_ = true;
    if (byte == '\n') atLineStart_ = true;
    if (mode_ == Mode::Keeping) keep(std::string_view(&byte, 1));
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
