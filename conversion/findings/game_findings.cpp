/*
 * Buffers a game's findings and hands them to the run's Findings, stably sorted by line. endGame
 * adds the game's own finding first. Findings about the record go on only when the record was
 * written.
 */
#include "conversion/findings/game_findings.h"

#include <algorithm>
#include <utility>

namespace quendra::conversion {

void GameFindings::note(Finding finding, bool aboutTheRecord) {
    held_.push_back({std::move(finding), aboutTheRecord});
    // An early flush passes true, so findings about the record go on whether or not the record is
    // later written.
    if (held_.size() >= kHeld) handOn(true);
}

void GameFindings::endGame(bool recordWritten, std::optional<Finding> gameFinding) {
    if (gameFinding) findings_.add(std::move(*gameFinding));
    handOn(recordWritten);
}

void GameFindings::handOn(bool recordWritten) {
    std::stable_sort(held_.begin(), held_.end(),
                     [](const Held& a, const Held& b) { return a.finding.line < b.finding.line; });
    for (Held& held : held_) {
        if (recordWritten || !held.aboutTheRecord) findings_.add(std::move(held.finding));
    }
    held_.clear();
}

}  // namespace quendra::conversion
