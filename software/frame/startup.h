#pragma once

#include "settings.h"

// The start-up sequence, on the GUI thread before the event loop, once main has read the
// options: init_environment, then init_application.
void GUI_init();

// The instance lock, fonts, the log window with -l, tool or simulator.
void init_environment();

// The lock file that keeps a second instance of the tool from starting in the same session.
inline const char* const instance_lock_name = "velanto-upgrade.lock";

// A second instance ends with status 1 after saying so (standard error, message box).
void take_instance_lock_or_exit();

// Ends the start-up with status 1 when the working directory cannot be made, so that no
// tool from the search path ever runs in its place.
void make_working_dir_or_exit();

// Extracts the tool, its library and the two images and proves every copy against the
// carried files; ends the start-up with status 1 when one cannot be extracted or proven.
void extract_working_files_or_exit();

// A test may shorten the commands' time-out (VELANTO_COMMAND_TIMEOUT_MS); the default stays.
void apply_test_time_outs();

// The settings are loaded only after the checks that may stop the start-up; such a stop reads
// its message from the same file at that moment. A file that cannot be read leaves the id.
QString start_up_text(const QString& id);

// Writes the message to standard error and, with a display, into a message box; exits 1.
[[noreturn]] void stop_start_up(const QString& message);

// Settings and the main window (shown as it is made), painted with the product and revision
// of the image the resources carry; once it is on the screen, finish_start_up.
void init_application();

// What the user does not need before the window shows: the working directory, the log
// window (unless -l made it already), the working files and the tool's execution test, the desired
// firmware's information from its extracted copy, the two machines and their wiring; starts the
// state machine. Once only: a second call does nothing while the machines exist.
void finish_start_up();

// Its last part: the desired firmware's information from the extracted copy, the two
// machines and their wiring; starts the state machine. Does nothing while they exist.
void start_machines();

// The settings file at path; a file that cannot be opened ends the process with status 1
// after a message naming it. The embedded file always opens.
Settings::GUI load_gui_settings_or_exit(const QString& path);
