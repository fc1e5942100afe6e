#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quendra::conversion {

// The names of a region file's sections: each the bytes of a line that
// begins with "[" ("[SLUS_001.23]"), without its line end.
using SectionNames = std::unordered_set<std::string>;

// Passes a region file's bytes on, block by block, without the sections
// whose names are given: a section is a line beginning with "[" and what
// follows it up to the next such line. Lines end at CR LF, CR or LF. What
// comes before the first section stays, and so does every other byte, in
// its order. Memory does not follow the file: a line is held only while it
// may still turn out to be a name that is given.
class SectionFilter {
public:
    using Sink = std::function<void(std::string_view kept)>;

    // Keeps its own copy of the names: the filter may outlive what it was
    // given (a list written in the call itself).
    SectionFilter(SectionNames leftOut, Sink sink);

    void take(std::string_view bytes);
    // After the last block: decides about a name line the file ends in.
    void finish();

    std::int64_t sectionsLeftOut() const { return sectionsLeftOut_; }
    // Whether what was kept ends inside a line (it is not empty and its
    // last byte is neither CR nor LF).
    bool keptEndsInsideALine() const { return lastKept_ != '\0' && lastKept_ != '\r' && lastKept_ != '\n'; }

private:
    enum class Mode { Keeping, LeavingOut, ReadingName };

    std::size_t nextSectionStart(std::string_view bytes, std::size_t from) const;
    std::size_t readName(std::string_view bytes, std::size_t at);
    void decideName();
    void keep(std::string_view bytes);

    SectionNames leftOut_;
    Sink sink_;
    std::size_t longestName_ = 0;
    Mode mode_ = Mode::Keeping;
    char lastByte_ = '\n';  // of the bytes taken so far; the file's start is a line start
    std::string name_;      // the name line read so far
    std::int64_t sectionsLeftOut_ = 0;
    char lastKept_ = '\0';
};

}  // namespace quendra::conversion
