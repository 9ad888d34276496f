#include "shutdown_signals.h"

#include "safe_quit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

// Only an async-signal-safe write here; the event loop does the rest. The write may change
// errno under the interrupted code, so it is put back.
void on_signal(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
    errno = saved_errno;
}

} // namespace

void quit_event_loop_on_termination_signals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) {
        return;
    }
    // Every dfu-util run would otherwise inherit both ends.
    for (const int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    auto* notifier =
        new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        if (::read(signal_pipe[1], &byte, 1) != 1) {
            return;
        }
        // The shell's convention for a program ended by a signal, after the clean-up.
        const int signal_number = static_cast<unsigned char>(byte);
        qInfo() << "Received signal" << signal_number;
        quit_after_write(128 + signal_number);
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal it was started from is closed: a write runs on, and would die of a broken
    // pipe once this process were gone.
    sigaction(SIGHUP, &action, nullptr);
    // Ctrl+\ on that terminal: a core dump would end the program in the middle of a write.
    sigaction(SIGQUIT, &action, nullptr);
    // A log pipe whose reader has gone (| tee, closed) loses the log, not the program; a write
    // keeps SIGPIPE ignored as well and so outlives the program should it die all the same.
    signal(SIGPIPE, SIG_IGN);
}
