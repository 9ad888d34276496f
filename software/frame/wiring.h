#pragma once

class QApplication;

// Connects the state machine's signals to the window and the keys to the machines.
void add_connections(QApplication* app);

// The pause before GUI_cleanup deletes the machines (2 s; tests shorten it).
extern int cleanup_wait_ms;

// Runs after the event loop: stops and deletes the machines; returns exit_code.
int GUI_cleanup(int exit_code);
