#pragma once

// For the end-to-end tests: when VELANTO_WINDOW_PROBE names a local socket, the program
// answers every connection to it with what its window shows right now (one JSON object:
// notice, status text, install button, progress bar, log window), read from the widgets
// themselves. Without the variable nothing listens.
void start_window_probe_if_asked();
