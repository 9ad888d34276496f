#pragma once

// The start-up sequence, on the GUI thread before the event loop: init_environment, then
// init_application.
void GUI_init();

// Options, fonts, log window, tool or simulator, working files and the execution test.
void init_environment();

// Desired firmware, settings, main window, the two machines and their wiring; starts the
// state machine and shows the window.
void init_application();
