#pragma once

// How every part of Quendra reads the sections of a region file: the
// filter of a replacing run, --check's count of the records a file holds
// already, and the name a record is known by. One rule for all, so that
// what a run writes is what the next run finds:
// - lines end at CR LF or at a lone CR; an LF alone stays inside its line,
//   as in the source, where a title or a serial may hold one;
// - a UTF-8 byte order mark at the file's start is not part of its first line;
// - a section line is a line whose first byte, after any spaces and tabs,
//   is "["; its section runs to the next section line, and what stands
//   before the first one belongs to no section;
// - a section's name is its line without the blanks around it, compared
//   without regard to the case of A-Z, as the key store compares names
//   (and INI readers, which also ignore the blanks).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quendra::conversion {

// The name of a section line as it is compared: without the spaces and
// tabs around it, A-Z folded to a-z.
std::string sectionKey(std::string_view sectionLine);

// A 64-bit hash of sectionKey(sectionLine), made without building the key:
// for telling apart the many names of one run cheaply.
std::uint64_t sectionKeyHash(std::string_view sectionLine);

// The section line a record begins with: its bytes up to its first CR.
std::string_view recordSectionLine(std::string_view record);

// Section names as sectionKey gives them.
using SectionNames = std::unordered_set<std::string>;

// Reads a region file's bytes, block by block, and passes on the sections
// that decide keeps, with what stands before the first section, byte for
// byte and in their order. Memory does not follow the file: a line is
// held only while it may still be a section line whose name matters.
class SectionReader {
public:
    // Asked at each section line whose name is at most longestKey bytes:
    // whether its section is kept. A longer name is kept unasked.
    using Decide = std::function<bool(const std::string& key)>;
    // Takes the kept bytes; may be empty when nothing is to be kept.
    using Sink = std::function<void(std::string_view kept)>;

    SectionReader(std::size_t longestKey, Decide decide, Sink sink);

    void take(std::string_view bytes);
    // After the last block: decides about a section line the file ends in.
    void finish();

    // Whether what was kept ends inside a line: it is not empty (a byte
    // order mark alone counts as empty) and does not end with CR LF or a
    // lone CR.
    bool keptEndsInsideALine() const;

private:
    enum class State {
        FileStart,  // at the file's start, perhaps inside a byte order mark (held)
        InLine,     // inside a line that is no section line
        AfterCR,    // just after a CR: an LF next still belongs to the line end
        LineStart,  // at a line's start, after the blanks held so far
        HeldLine,   // inside a section line, held until its end
    };

    std::size_t step(std::string_view bytes, std::size_t at);
    std::size_t takeLineStart(std::string_view bytes, std::size_t at);
    std::size_t takeHeldLine(std::string_view bytes, std::size_t at);
    void passHeld();
    void decideHeld();
    void keep(std::string_view bytes);

    std::size_t longestKey_;
    Decide decide_;
    Sink sink_;
    State state_ = State::FileStart;
    bool keeping_ = true;  // the section under way goes on; so does what precedes the first
    std::string held_;
    std::size_t heldBlanks_ = 0;   // held_'s leading blanks
    std::size_t heldNameEnd_ = 0;  // held_ up to its last byte that is no blank
    std::size_t passedUpTo_ = 0;   // in the block being taken: bytes before it went (or not) already
    char lastKept_ = '\0';
    char beforeLastKept_ = '\0';
    bool keptAny_ = false;
};

// Passes a region file's bytes on without the sections whose names are
// given, counting those it leaves out.
class SectionFilter {
public:
    using Sink = SectionReader::Sink;

    // Keeps its own copy of the names: the filter may outlive what it was given.
    SectionFilter(SectionNames leftOut, Sink sink);
    SectionFilter(const SectionFilter&) = delete;
    SectionFilter& operator=(const SectionFilter&) = delete;

    void take(std::string_view bytes) { reader_.take(bytes); }
    void finish() { reader_.finish(); }
    std::int64_t sectionsLeftOut() const { return sectionsLeftOut_; }
    bool keptEndsInsideALine() const { return reader_.keptEndsInsideALine(); }

private:
    static std::size_t longestOf(const SectionNames& names);

    SectionNames leftOut_;
    std::int64_t sectionsLeftOut_ = 0;
    SectionReader reader_;
};

// Reads the region file at path a block at a time, handing each to take
// until the file ends or take returns false. Throws RunFailure when the
// file cannot be opened or read.
void readRegionFile(const std::string& path, const std::function<bool(std::string_view bytes)>& take);

}  // namespace quendra::conversion
