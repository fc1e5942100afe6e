#pragma once

#include <atomic>

namespace quendra::conversion {

// A request to stop a run, made from outside it: a signal handler, a
// console control handler or another thread. The run stops between two
// records, so the record being written is finished and no later one starts.
class Interruption {
public:
    // Safe to call from a signal handler: one lock-free store.
    void request(int cause) noexcept { cause_.store(cause, std::memory_order_relaxed); }
    bool requested() const noexcept { return cause_.load(std::memory_order_relaxed) != 0; }
    // What the requester gave (a signal number), or 0 when nothing asked.
    int cause() const noexcept { return cause_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<int>::is_always_lock_free);
    std::atomic<int> cause_{0};
};

}  // namespace quendra::conversion
