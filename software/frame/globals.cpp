/*
 * Defines the shared objects; the QPointers null themselves when their object is destroyed, sm_A
 * and sm_B do not.
 */
#include "globals.h"

#include "attempt_tracker.h"
#include "main_window.h"
#include "notice_board.h"
#include "sm_a.h"
#include "sm_b.h"

QPointer<MainWindow> mainWindow;
QPointer<NoticeBoard> noticeBoard;
QPointer<AttemptTracker> attemptTracker;
SM_A* sm_A = nullptr;
SM_B* sm_B = nullptr;
Settings::Settings settings;
