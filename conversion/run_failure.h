#pragma once

#include <string>

namespace quendra::conversion {

// Thrown inside a run; the run turns it into a Failed outcome.
struct RunFailure {
    std::string reason;  // "cannot write", "line count exceeds ..."
    std::string file;
    std::string detail;  // the system's message, when there is one
};

}  // namespace quendra::conversion
