#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "conversion/findings/findings.h"

namespace quendra::conversion {

// The findings of the game being gathered, held until the game ends so that
// they reach the run's Findings in the order of their lines, after the
// game's own finding (which is known only at its end). Those that speak of
// the game's record (a cheat without codes, a "?" title kept) go only when
// the record is written.
class GameFindings {
public:
    // Past this many held findings they are handed on at once, so that
    // memory stays flat: such a game keeps every finding but not their
    // order, and its notes about its record go before it is known whether
    // the record is written.
    static constexpr std::size_t kHeld = 1000;

    explicit GameFindings(Findings& findings) : findings_(findings) {}

    void note(Finding finding, bool aboutTheRecord);
    // The game ended: its own finding (when it was not written) first, then
    // those held, in the order of their lines.
    void endGame(bool recordWritten, std::optional<Finding> gameFinding);

private:
    void handOn(bool recordWritten);

    struct Held {
        Finding finding;
        bool aboutTheRecord;
    };
    Findings& findings_;
    std::vector<Held> held_;
};

}  // namespace quendra::conversion
