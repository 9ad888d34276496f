#include "shutdown_signals.h"

#include "safe_quit.h"
#include "stop_signals.h"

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
    support::handle_stop_signals(on_signal);
}
