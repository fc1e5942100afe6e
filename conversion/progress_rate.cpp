/*
 * Decides when progress is due: the first time after construction or restart, and after that once
 * at least the interval has passed since the last showing, as measured by the given clock.
 */
#include "conversion/progress_rate.h"

#include <utility>

namespace quendra::conversion {

ProgressRate::ProgressRate(std::chrono::milliseconds interval, Clock clock)
    : interval_(interval), clock_(std::move(clock)) {}

void ProgressRate::restart() {
    shownOnce_ = false;
}

bool ProgressRate::dueAt(std::chrono::steady_clock::time_point now) const {
    // With an interval of zero, every call is due.
    return !shownOnce_ || now - lastShown_ >= interval_;
}

bool ProgressRate::due() const {
    return dueAt(clock_());
}

void ProgressRate::markShown() {
    lastShown_ = clock_();
    shownOnce_ = true;
}

bool ProgressRate::takeTurn() {
    const auto now = clock_();
    if (!dueAt(now)) return false;
    lastShown_ = now;
    shownOnce_ = true;
    return true;
}

}  // namespace quendra::conversion
