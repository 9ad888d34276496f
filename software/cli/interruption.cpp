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
}

int interruption_signal() {
    return noted_signal;
}

} // namespace cli
