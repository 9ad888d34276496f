#pragma once

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT end the event loop like closing the window does
// (after a running firmware write), so the shutdown runs and the working directory is removed;
// the exit status is then 128 plus the signal's number. SIGPIPE is ignored.
void quit_event_loop_on_termination_signals();
