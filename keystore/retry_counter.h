#pragma once

#include <exception>

namespace quendra::keystore {

// One call's failures, counted together whichever step they hit. A failing
// step is performed again at once (no pause) until the call has used up its
// retries; the failure after the last retry ends the call.
class RetryCounter {
public:
    static constexpr int kMaxRetries = 100;

    // Performs `step` (a callable returning true on success) until it succeeds.
    // An exception from the step counts as a failure. False once the call has
    // failed kMaxRetries + 1 times in all.
    template <class Step>
    bool perform(Step&& step) {
        while (!succeeds(step)) {
            if (++failures_ > kMaxRetries) return false;
        }
        return true;
    }

    int failures() const noexcept { return failures_; }

private:
    template <class Step>
    static bool succeeds(Step& step) noexcept {
        try {
            return step();
        } catch (const std::exception&) {
            return false;
        }
    }

    int failures_ = 0;
};

}  // namespace quendra::keystore
