#pragma once

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the sequence between its steps, never inside a
// download. SIGPIPE is ignored.
namespace cli {

// Installs the handlers; a signal is then only noted.
void note_termination_signals();

// The number of the first of these signals noted, 0 while none came.
int interruption_signal();

} // namespace cli
