#pragma once

#include <string>

#include "conversion/interruption.h"

namespace quendra::conversion {

// Thrown inside a run; the run turns it into a Failed outcome, or an
// Interrupted one when the run was asked to stop.
struct RunFailure {
    std::string reason;  // "cannot write", "line count exceeds ..."
    std::string file;
    std::string detail;  // the system's message, when there is one
    bool interrupted = false;
};

inline RunFailure interruptedRun() {
    return RunFailure{"interrupted", {}, {}, true};
}

// Throws an interrupted RunFailure when a run with this interruption (none:
// nullptr) was asked to stop. Every place a run may stop asks here.
inline void stopIfInterrupted(const Interruption* interruption) {
    if (interruption != nullptr && interruption->requested()) throw interruptedRun();
}

}  // namespace quendra::conversion
