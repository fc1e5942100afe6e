/*
 * Throttles progress paints to one per kInterval using the given clock; restart clears the memory,
 * so the next paintDue answers true.
 */
#include "ui/logic/repaint_rate.h"

#include <utility>

namespace quendra::ui {

RepaintRate::RepaintRate(Clock clock) : clock_(std::move(clock)) {}

void RepaintRate::restart() {
    paintedOnce_ = false;
}

bool RepaintRate::paintDue() {
    const auto now = clock_();
    if (paintedOnce_ && now - lastPaint_ < kInterval) {
        return false;
    }
    paintedOnce_ = true;
    lastPaint_ = now;
    return true;
}

}  // namespace quendra::ui
