#pragma once

class QCoreApplication;
class QStringList;

namespace simulator {
// true: every dfu-util command goes to the simulator script.
extern bool use;
} // namespace simulator

// true: every log message goes through the log window's handler.
extern bool use_log_window;

// Declares the three options and reads them from app's arguments. An unknown option ends
// the process with status 1 (the parser's own behaviour).
void parse_arguments(QCoreApplication* app);

// The same on an argument list whose first entry is the program name. Qt's own options of
// the window system (-platform NAME, ...) are left to QGuiApplication.
void parse_arguments(const QStringList& arguments);

// True when reading these arguments ends the process (--help, --version, a wrong option):
// only then does the parser need an application object, for its texts.
bool arguments_end_the_process(const QStringList& arguments);
