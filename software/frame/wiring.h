#pragma once

class QApplication;

// Connects the state machine's signals to the window and the keys to the machines.
void add_connections(QApplication* app);

// Runs after the event loop: stops and deletes the machines; returns exit_code.
int GUI_cleanup(int exit_code);
