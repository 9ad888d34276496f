#pragma once

// Makes SIGINT, SIGTERM and SIGHUP end the event loop like closing the window does (after a running
// firmware write), so the shutdown runs and the working directory is removed; the exit
// status is then 128 plus the signal's number.
void quit_event_loop_on_termination_signals();
