#pragma once

#include "settings.h"

// The start-up sequence, on the GUI thread before the event loop: init_environment, then
// init_application.
void GUI_init();

// Options, fonts, log window, tool or simulator, working files and the execution test.
void init_environment();

// Desired firmware, settings, main window, the two machines and their wiring; starts the
// state machine and shows the window.
void init_application();

// The settings file at path; a file that cannot be opened ends the process with status 1
// after a message naming it. The embedded file always opens.
Settings::GUI load_gui_settings_or_exit(const QString& path);
