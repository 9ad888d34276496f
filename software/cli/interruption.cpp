#include "interruption.h"

#include "stop_signals.h"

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
    // The runner's waits go on; the sequence looks afterwards.
    support::handle_stop_signals(note);
}

int interruption_signal() {
    return noted_signal;
}

} // namespace cli
