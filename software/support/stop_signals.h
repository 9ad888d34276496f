#pragma once

namespace support {

// The signals that ask a front end to stop: SIGINT, SIGTERM, SIGHUP (the terminal it was
// started from is closed) and SIGQUIT (Ctrl+\ on that terminal). Each goes to handler, which
// may only note it (async-signal-safe); interrupted system calls are restarted. SIGPIPE is
// ignored: a log pipe whose reader has gone (| tee, ended) loses the log, not the program, and a
// running write, which keeps SIGPIPE ignored, outlives the program should it die all the same.
// Default actions would end the program in the middle of a write.
void handle_stop_signals(void (*handler)(int));

} // namespace support
