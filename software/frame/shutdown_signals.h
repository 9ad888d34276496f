#pragma once

// Makes SIGINT and SIGTERM end the event loop like closing the window does, so the
// shutdown runs and the working directory is removed.
void quit_event_loop_on_termination_signals();
