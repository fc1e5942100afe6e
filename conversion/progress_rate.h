#pragma once

#include <chrono>
#include <functional>

namespace quendra::conversion {

// Lets a host show progress at most once per interval, however often a
// run offers it (on every title line). The first progress after a restart
// is always due. The clock is given so that tests need not sleep.
class ProgressRate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ProgressRate(std::chrono::milliseconds interval, Clock clock = &std::chrono::steady_clock::now);

    // Forgets the last showing: the next progress is due.
    void restart();
    // True when progress shown now would keep to the rate.
    bool due() const;
    // Notes that progress was shown now.
    void markShown();
    // due() and, when it is, markShown(), reading the clock once.
    bool takeTurn();

private:
    bool dueAt(std::chrono::steady_clock::time_point now) const;

    std::chrono::milliseconds interval_;
    Clock clock_;
    std::chrono::steady_clock::time_point lastShown_{};
    bool shownOnce_ = false;
};

}  // namespace quendra::conversion
