#pragma once

class MainWindow;

// Nothing that ends the worker or the program cuts a firmware write short: while a
// download runs, the stop waits for it, the window says so, and then goes on as usual. No
// thread is ever terminated.

// Escape or Q: the worker stops at its next check; a running write is let finish, and the
// stop is told with its result once it has.
void stop_worker();

// Ends the event loop with exit_code: at once, or once the running write has ended (then
// it returns true).
bool quit_after_write(int exit_code);

// Closing the main window stops the worker and ends the event loop, after a running write.
// Also remembers the download results for the notices. After sm_A exists.
void guard_writes_of(MainWindow* window);
