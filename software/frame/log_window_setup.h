#pragma once

class LogWindow;

// Makes the process-wide log window bare. A run with -l does it at start-up, so that its
// dialog holds every message from the first one.
void make_log_window();

// Gives the log window its title, the note of a run that records nothing and its Ctrl+L;
// needs the GUI settings.
void complete_log_window();

// The log window, made and completed at its first use when start-up did not make it: a run
// without -l needs it only when it is shown or looked at.
LogWindow* log_window_on_demand();
