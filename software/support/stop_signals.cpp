/*
 * Routes the stop signals to one handler and ignores SIGPIPE, for the whole process.
 */
#include "stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace support {

void handle_stop_signals(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    // With an empty mask, a different stop signal can interrupt the running handler.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(signal_number, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

} // namespace support
