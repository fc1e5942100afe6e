#include <csignal>

#include "cli/interrupt_handlers.h"

namespace quendra::cli {

namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

conversion::Interruption* requested = nullptr;

extern "C" void requestInterruption(int signal) {
    if (requested != nullptr) requested->request(signal);
}

}  // namespace

void requestInterruptionOnSignals(conversion::Interruption& interruption) {
    requested = &interruption;
    struct sigaction action {};
    action.sa_handler = &requestInterruption;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler: a record being written is
    // finished, and the run looks at the request between records.
    action.sa_flags = SA_RESTART;
    for (const int signal : kHandledSignals) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

std::string interruptName(int cause) {
    switch (cause) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(cause);
    }
}

}  // namespace quendra::cli
