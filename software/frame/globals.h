#pragma once

#include "settings.h"

#include <QPointer>

class AttemptTracker;
class MainWindow;
class NoticeBoard;
class SM_A;
class SM_B;

// The objects that tie the system together; created by GUI_init, used on the GUI thread.
extern QPointer<MainWindow> mainWindow;         // not owned; lives until the process ends
extern QPointer<NoticeBoard> noticeBoard;       // owned by the main window
extern SM_A* sm_A;                              // owned; deleted by GUI_cleanup
extern SM_B* sm_B;                              // owned; deleted by GUI_cleanup
extern QPointer<AttemptTracker> attemptTracker; // the window's attempt; owned by the application
extern Settings::Settings settings;             // read-only once start-up has filled it
