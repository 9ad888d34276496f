#pragma once

class MainWindow;

// Creates the notice board on the main window's notice label (stored in noticeBoard) and
// connects the worker's and the state machine's facts to it. After sm_A and sm_B exist.
void connect_notice_board(MainWindow* window);
