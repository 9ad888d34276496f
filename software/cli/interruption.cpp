#include "interruption.h"

#include <csignal>
#include <pthread.h>

namespace cli {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

void note(int signal_number) {
    if (noted_signal == 0) {
        noted_signal = signal_number;
    }
}

sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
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

DeferTerminationSignals::DeferTerminationSignals() {
    const sigset_t blocked = termination_signals();
    pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask_);
}

DeferTerminationSignals::~DeferTerminationSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

} // namespace cli
