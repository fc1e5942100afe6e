#pragma once

#include <chrono>
#include <functional>

namespace quendra::ui {

// Lets a progress text reach the screen about 30 times a second, however
// often the run reports progress. The clock is given so that tests need
// not sleep.
class RepaintRate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{33};

    explicit RepaintRate(Clock clock = &std::chrono::steady_clock::now);

    // Forgets the last paint: the first progress of a run is always painted.
    void restart();
    // True when a paint is due now; the caller then paints.
    bool paintDue();

private:
    Clock clock_;
    std::chrono::steady_clock::time_point lastPaint_{};
    bool paintedOnce_ = false;
};

}  // namespace quendra::ui
