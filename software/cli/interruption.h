#pragma once

// SIGINT and SIGTERM stop the sequence between its steps, never inside a download.
namespace cli {

// Installs the handlers; a signal is then only noted.
void note_termination_signals();

// The number of the first SIGINT or SIGTERM noted, 0 while none came.
int interruption_signal();

} // namespace cli
