#pragma once

#include <string>

#include "conversion/interruption.h"

namespace quendra::cli {

// While it lives, the signals that ask a program to end (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl-C, Ctrl-Break and the console being closed) no
// longer end this one at once: they request the interruption, so that the
// run stops between two records. Afterwards they act as before.
class InterruptHandlers {
public:
    explicit InterruptHandlers(conversion::Interruption& interruption);
    ~InterruptHandlers();
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;
};

// The exit status after an interrupt, as shells report a program ended by
// that signal: 128 + its number (130 for SIGINT, 143 for SIGTERM).
inline int interruptedExitStatus(int cause) {
    return 128 + cause;
}

// The cause as people know it: "SIGINT", "Ctrl-C".
std::string interruptName(int cause);

}  // namespace quendra::cli
