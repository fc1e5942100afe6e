#pragma once

#include <string>

#include "conversion/interruption.h"

namespace quendra::cli {

// From this call on, for as long as the process lives, the signals that
// ask a program to end (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C,
// Ctrl-Break and the console being closed) no longer end this one at once:
// they request the interruption, so that the run stops between two
// records. Nothing takes the handlers down, not even the destructors that
// run at exit: a signal that comes once the run is done finds it done, and
// the run's report and exit status stand.
void requestInterruptionOnSignals(conversion::Interruption& interruption);

// The exit status after an interrupt, as shells report a program ended by
// that signal: 128 + its number (130 for SIGINT, 143 for SIGTERM).
inline int interruptedExitStatus(int cause) {
    return 128 + cause;
}

// The cause as people know it: "SIGINT", "Ctrl-C".
std::string interruptName(int cause);

}  // namespace quendra::cli
