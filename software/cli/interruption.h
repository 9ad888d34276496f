#pragma once

// SIGINT, SIGTERM and SIGHUP stop the sequence between its steps, never inside a download.
namespace cli {

// Installs the handlers; a signal is then only noted.
void note_termination_signals();

// The number of the first of these signals noted, 0 while none came.
int interruption_signal();

} // namespace cli
