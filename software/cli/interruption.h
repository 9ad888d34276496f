#pragma once

#include <csignal>

// SIGINT and SIGTERM stop the sequence between its steps, never inside a download.
namespace cli {

// Installs the handlers; a signal is then only noted.
void note_termination_signals();

// The number of the first SIGINT or SIGTERM noted, 0 while none came.
int interruption_signal();

// Blocks SIGINT and SIGTERM in this thread for its lifetime. A child started meanwhile
// inherits the blocked mask across exec, so a Ctrl+C sent to the whole terminal group
// leaves a running dfu-util alone; a signal that arrives is delivered when the guard ends.
class DeferTerminationSignals {
public:
    DeferTerminationSignals();
    ~DeferTerminationSignals();
    DeferTerminationSignals(const DeferTerminationSignals&) = delete;
    DeferTerminationSignals& operator=(const DeferTerminationSignals&) = delete;

private:
    sigset_t saved_mask_;
};

} // namespace cli
