#pragma once

// The window program needs a display. Without one, Qt's platform plugin ends the process with
// an abort and advice to reinstall; this says instead what is missing and how to run it
// without a desktop, and ends with status 1. Call it before the QApplication is made.
void exit_unless_a_display_can_be_used(int argc, char** argv);

// Puts back the message handler that was in place before the check, once the QApplication
// has been made.
void end_display_check();
