#include "interruption.h"

#include <csignal>

namespace cli {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

void note(int signal_number) {
    if (noted_signal == 0) {
        noted_signal = signal_number;
    }
}

} // namespace

void note_termination_signals() {
    struct sigaction action = {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the runner's waits go on; the sequence looks afterwards
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal it was started from is closed: a write runs on, and would die of a broken
    // pipe once this process were gone.
    sigaction(SIGHUP, &action, nullptr);
    // Ctrl+\ on that terminal: a core dump would end the program in the middle of a write.
    sigaction(SIGQUIT, &action, nullptr);
    // A log pipe whose reader has gone (| tee, closed) loses the log, not the program; a write
    // keeps SIGPIPE ignored as well and so outlives the program should it die all the same.
    signal(SIGPIPE, SIG_IGN);
}

int interruption_signal() {
    return noted_signal;
}

} // namespace cli
