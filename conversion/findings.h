#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::conversion {

// What a run noticed it left out of the region files, or could not read as
// meant. None of it changes what is written.
enum class FindingKind : std::uint8_t {
    NoGameHeader,          // no game header in the whole source (line 0)
    LoneLineFeeds,         // LF characters that follow no CR, at the first line holding one
    CheatDropped,          // a cheat holding "?", at its title line; text quotes the title
    UntitledCodesDropped,  // codes before a game's first title holding "?", at that code line
    GameWithoutSerial,     // a game not written, at its header line; text quotes its name
    GameWithoutCheats,
    GameCheatsAllDropped,
    LastGameUnended,  // the source ends inside a game that would have been written
    OutsideAnyGame,   // cheats or codes before the first game header or after an end line
};

inline constexpr std::size_t kFindingKindCount = 9;

struct Finding {
    FindingKind kind = FindingKind::CheatDropped;
    std::int32_t line = 0;  // the source line concerned; 0: the whole source
    // For people. Titles and game names stand in it as their bytes stand in
    // the source (see displayText for showing them).
    std::string text;
};

// The findings of one run: every one counted, by kind, the first
// kDetailsKept of them kept with their text, so that a source with millions
// of dropped cheats keeps memory flat. The findings about the whole source
// (no game header, lone LFs) are always kept and come first.
class Findings {
public:
    static constexpr std::size_t kDetailsKept = 1000;

    // Counts one finding and keeps it while there is room; text() is called
    // only then, so a finding past the bound costs no text.
    template <typename MakeText>
    void add(FindingKind kind, std::int32_t line, MakeText&& text) {
        if (count(kind, line)) details_.push_back({kind, line, text()});
    }
    // Kept beyond the bound and placed ahead of the findings about single lines.
    void addAboutWholeSource(FindingKind kind, std::int32_t line, std::string text);
    // Puts the kept findings about single lines in the order of their lines
    // (a game's finding is made at its end, after those of its cheats).
    void sortByLine();

    std::int64_t total() const { return total_; }
    std::int64_t count(FindingKind kind) const { return counts_[index(kind)]; }
    // The line of the first finding of kind; 0 when there is none (or it
    // concerns the whole source).
    std::int32_t firstLine(FindingKind kind) const { return firstLines_[index(kind)]; }
    // In the order found, those about the whole source first.
    const std::vector<Finding>& details() const { return details_; }
    // Counted, but not kept in details().
    std::int64_t notKept() const { return total_ - static_cast<std::int64_t>(details_.size()); }

    // LF characters that follow no CR, and the lines holding them.
    std::int64_t loneLineFeeds = 0;
    std::int64_t linesWithLoneLineFeeds = 0;

private:
    static std::size_t index(FindingKind kind) { return static_cast<std::size_t>(kind); }
    // Counts; true when the finding is to be kept.
    bool count(FindingKind kind, std::int32_t line);

    std::int64_t total_ = 0;
    std::size_t aboutWholeSource_ = 0;  // the first details, kept beyond the bound
    std::array<std::int64_t, kFindingKindCount> counts_{};
    std::array<std::int32_t, kFindingKindCount> firstLines_{};
    std::vector<Finding> details_;
};

// Short names for the kinds, plural as counted: "cheats dropped",
// "games without a serial".
std::string describeCount(FindingKind kind, std::int64_t count);

// One line for people per kind of finding the run made, with its count and
// first line, in the order of the kinds: `2 cheats dropped (they hold "?"),
// the first at line 9`, `the last game (line 40) was not written: the source
// ends without .end`. The findings about the whole source give their own text.
std::vector<std::string> describeKinds(const Findings& findings);

// Text in a source's bytes made fit to show: valid UTF-8 stays as it is;
// otherwise each byte is read as Windows-1252 (the five bytes that code page
// leaves unassigned become the control characters of the same number, as
// Windows reads them), so the result is always valid UTF-8.
std::string displayText(std::string_view bytes);

}  // namespace quendra::conversion
