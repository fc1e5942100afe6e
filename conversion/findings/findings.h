#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::conversion {

// What a run noticed it left out of the region files, or could not read as
// meant. None of it changes what is written.
enum class FindingKind : std::uint8_t {
    Utf16Source,           // a UTF-16 source without game headers (line 0): said instead of the two below
    NoGameHeader,          // no game header in the whole source (line 0)
    LoneLineFeeds,         // LF characters that follow no CR, at the first line holding one
    CheatDropped,          // a cheat of a game holding "?", at its title line; text quotes the title
    UntitledCodesDropped,  // codes before a game's first title holding "?", at that code line
    GameWithoutSerial,     // a game not written, at its header line; text quotes its name
    GameWithoutCheats,
    GameCheatsAllDropped,
    LastGameUnended,    // the source ends inside a game that would have been written
    OutsideAnyGame,     // cheats or codes before the first game header or after an end line
    CodelessCheat,      // a written cheat without codes that another cheat follows: an empty line in its record
    QuestionTitleKept,  // a written cheat whose title holds "?" but that has no codes, so nothing dropped it
    SectionTaken,       // a written record whose section name an earlier record of the run has, at its header
};

// The last kind counts them: a kind added after it must move this.
inline constexpr std::size_t kFindingKindCount = static_cast<std::size_t>(FindingKind::SectionTaken) + 1;

struct Finding {
    FindingKind kind = FindingKind::CheatDropped;
    // The source line concerned, counted as editors count them (CR LF, a
    // lone CR and a lone LF each end a line); 0: the whole source.
    std::int64_t line = 0;
    // For people. Titles and game names stand in it as quotedText makes
    // them: control bytes and bytes that are no part of valid UTF-8
    // escaped, shortened past 80 characters, valid UTF-8 as it stands.
    std::string text;
};

// The findings of one run: every one counted, by kind, the first
// kDetailsKept of them kept with their text, so that a source with millions
// of dropped cheats keeps memory flat. The findings about the whole source
// (no game header, lone LFs) are always kept and come first. A stream, when
// set, is handed every finding as it is made, in the order of the lines
// (those about the whole source last, when the source's end makes them).
class Findings {
public:
    static constexpr std::size_t kDetailsKept = 1000;
    using Stream = std::function<void(const Finding&)>;

    void streamTo(Stream stream) { stream_ = std::move(stream); }

    // Counts one finding and keeps it while there is room; text() is called
    // only then (or for the stream), so a finding past the bound costs no text.
    template <typename MakeText>
    void add(FindingKind kind, std::int64_t line, MakeText&& text) {
        const bool kept = count(kind, line);
        if (!kept && !stream_) return;
        Finding finding{kind, line, text()};
        if (stream_) stream_(finding);
        if (kept) details_.push_back(std::move(finding));
    }
    void add(Finding finding);
    // Whether a finding added now would need its text.
    bool wantsText() const { return stream_ || details_.size() < kDetailsKept + aboutWholeSource_; }
    // Kept beyond the bound and placed ahead of the findings about single lines.
    void addAboutWholeSource(FindingKind kind, std::int64_t line, std::string text);
    // Puts the kept findings about single lines in the order of their lines
    // (a game's finding is made at its end, after those of its cheats).
    void sortByLine();

    std::int64_t total() const { return total_; }
    std::int64_t count(FindingKind kind) const { return counts_[index(kind)]; }
    // The line of the first finding of kind; 0 when there is none (or it
    // concerns the whole source).
    std::int64_t firstLine(FindingKind kind) const { return firstLines_[index(kind)]; }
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
    bool count(FindingKind kind, std::int64_t line);

    std::int64_t total_ = 0;
    std::size_t aboutWholeSource_ = 0;  // the first details, kept beyond the bound
    std::array<std::int64_t, kFindingKindCount> counts_{};
    std::array<std::int64_t, kFindingKindCount> firstLines_{};
    std::vector<Finding> details_;
    Stream stream_;
};

// A title or game name as findings quote it, between double quotes, safe to
// print on a terminal: control bytes (C0, DEL, and C1 encoded in UTF-8) are
// escaped ("\x1b", "\n", "\u009b"), so is every byte that is no part of
// valid UTF-8 ("\x9b"), and text longer than kQuotedCharacters characters
// (UTF-8 sequences, or single bytes where there is none) is cut there, with
// "..." and its whole length: `"Aaaa..." (262144 bytes)`. Valid UTF-8
// stays as it is.
inline constexpr std::size_t kQuotedCharacters = 80;
std::string quotedText(std::string_view text);

// Text made safe to print on a terminal: control bytes escaped as in
// quotedText, nothing shortened.
std::string escapedText(std::string_view text);

// Text in a source's bytes made fit to show: valid UTF-8 stays as it is;
// otherwise each byte is read as Windows-1252 (the five bytes that code page
// leaves unassigned become the control characters of the same number, as
// Windows reads them), so the result is always valid UTF-8.
std::string displayText(std::string_view bytes);

}  // namespace quendra::conversion
