#include <windows.h>

#include <csignal>

#include "cli/interrupt_handlers.h"

namespace quendra::cli {

namespace {

// The C runtime's numbers for the console's events, so that the exit status
// reads as on POSIX systems: 130 after Ctrl-C.
constexpr int kCtrlC = SIGINT;
constexpr int kCtrlBreak = SIGBREAK;
constexpr int kConsoleClosed = 1;  // as SIGHUP

conversion::Interruption* requested = nullptr;

int causeOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return kCtrlC;
        case CTRL_BREAK_EVENT:
            return kCtrlBreak;
        default:
            return kConsoleClosed;
    }
}

// Runs on a thread of its own. For Ctrl-C and Ctrl-Break, returning TRUE
// keeps the process alive until the run has stopped between two records.
// When the console closes, the system ends the process once this returns,
// so this waits: the run's end ends the process (within the few seconds the
// system grants).
BOOL WINAPI requestInterruption(DWORD event) {
    if (requested == nullptr) return FALSE;
    requested->request(causeOf(event));
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void requestInterruptionOnSignals(conversion::Interruption& interruption) {
    requested = &interruption;
    SetConsoleCtrlHandler(&requestInterruption, TRUE);
}

std::string interruptName(int cause) {
    switch (cause) {
        case kCtrlC:
            return "Ctrl-C";
        case kCtrlBreak:
            return "Ctrl-Break";
        default:
            return "the console closing";
    }
}

}  // namespace quendra::cli
