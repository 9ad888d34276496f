#include "child_process.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace DFU {

namespace {

// A pipe whose ends are closed in every other child started later.
bool make_pipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // On a kernel without this call the result is -1, and the waits look for the end every 5 ms
    // instead.
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

ChildProcess::~ChildProcess() {
    if (running()) {
        kill();
    }
    close_pipes();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
        error_ = QString("pipe: %1").arg(std::strerror(errno));
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return false;
    }

    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> strings{path};
    for (const QString& argument : arguments) {
        strings.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& text : strings) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (const int fd : inherited_fds_) {
        if (fd >= 0) {
            // A dup2 onto itself clears close-on-exec in the child only (POSIX.1-2024, glibc).
            posix_spawn_file_actions_adddup2(&actions, fd, fd);
        }
    }
    // The child starts with every signal at its default and none blocked, whatever the
    // calling thread has blocked or handles; SIGPIPE may stay ignored when asked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigfillset(&defaults);
    if (keep_sigpipe_ignored_) {
        sigdelset(&defaults, SIGPIPE);
    }
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group_) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    // The kernel opens the program named by the descriptor before it closes the child's
    // close-on-exec descriptors, so the descriptor itself need not be inherited.
    const QByteArray executable =
        executable_fd_ >= 0 ? QByteArray("/proc/self/fd/") + QByteArray::number(executable_fd_)
                            : path;
    std::vector<QByteArray> environment_strings;
    std::vector<char*> environment;
    char** child_environment = environ;
    if (!preload_.isEmpty()) {
        QByteArray preload = "LD_PRELOAD=" + preload_.toLocal8Bit();
        for (char** entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "LD_PRELOAD=", 11) == 0) {
                preload += ':';
                preload += *entry + 11;
            } else {
                environment.push_back(*entry);
            }
        }
        environment_strings.push_back(preload);
        environment.push_back(environment_strings.back().data());
        environment.push_back(nullptr);
        child_environment = environment.data();
    }
    const bool search = executable_fd_ < 0 && !program.contains('/');
    const int failed = search ? posix_spawnp(&pid_, executable.constData(), &actions, &attributes,
                                             argv.data(), child_environment)
                              : posix_spawn(&pid_, executable.constData(), &actions, &attributes,
                                            argv.data(), child_environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_fd_ = err[0];
    if (failed != 0) {
        pid_ = -1;
        error_ = QString("execve: %1").arg(std::strerror(failed));
        close_pipes();
        return false;
    }
    pidfd_ = open_pidfd(pid_);
    return true;
}

bool ChildProcess::wait(int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (running()) {
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : {output_, error_fd_}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        const nfds_t pipes = count;
        if (pidfd_ >= 0) {
            fds[count++] = {pidfd_, POLLIN, 0};
        }
        // The time left is computed anew each round, so interruptions do not extend the wait: of
        // 50 ms with 20 gone, 30 are left, cut to 5 without a pidfd.
        int slice = timeout_ms < 0 ? -1 : int(std::max<qint64>(0, timeout_ms - clock.elapsed()));
        if (pidfd_ < 0 && (slice < 0 || slice > 5)) {
            slice = 5; // without a pidfd the end is noticed by looking
        }
        const int ready = ::poll(fds, count, slice);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        bool wrote = false;
        // Only the pipe entries count, not the pidfd placed after them. A pipe closed by the child
        // also sets revents, so wait can return false with no new bytes.
        for (nfds_t i = 0; ready > 0 && i < pipes; ++i) {
            wrote = wrote || fds[i].revents != 0;
        }
        read_available(output_, output_bytes_);
        read_available(error_fd_, error_bytes_);
        reap(false);
        if (!running()) {
            break;
        }
        if (wrote || (timeout_ms >= 0 && clock.elapsed() >= timeout_ms)) {
            return false;
        }
    }
    // The child may have written between the reads in the loop and its end, so the pipes are read
    // once more after reap.
    read_available(output_, output_bytes_);
    read_available(error_fd_, error_bytes_);
    return !running();
}

bool ChildProcess::wait_for_end(int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (running()) {
        // A negative timeout_ms ends this wait at once, where wait takes it as no limit.
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0) {
            break;
        }
        if (pidfd_ >= 0) {
            pollfd end{pidfd_, POLLIN, 0};
            ::poll(&end, 1, int(left));
        } else {
            ::poll(nullptr, 0, int(std::min<qint64>(left, 5))); // the end is noticed by looking
        }
        reap(false);
    }
    return !running();
}

void ChildProcess::kill() {
    if (!running()) {
        return;
    }
    ::kill(pid_, SIGKILL);
    reap(true);
    read_available(output_, output_bytes_);
    read_available(error_fd_, error_bytes_);
}

QByteArray ChildProcess::read_output() {
    read_available(output_, output_bytes_);
    QByteArray bytes;
    bytes.swap(output_bytes_);
    return bytes;
}

QByteArray ChildProcess::read_error() {
    read_available(error_fd_, error_bytes_);
    QByteArray bytes;
    bytes.swap(error_bytes_);
    return bytes;
}

// Reads what the pipe holds now, without waiting; closes it at its end.
void ChildProcess::read_available(int& fd, QByteArray& into) {
    while (fd >= 0) {
        pollfd probe{fd, POLLIN, 0};
        // The pipes are blocking, so read is called only after poll reports data or a hang-up;
        // otherwise it would stall the caller while the child is silent.
        if (::poll(&probe, 1, 0) <= 0) {
            return;
        }
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, int(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(fd);
        }
    }
}

// Without block, waitpid returns 0 for a child still running and nothing changes. Once the status
// is taken, the system may give the pid to another process, so ended_ keeps kill and later calls
// away from it. Exit status 3 gives exit_code_ 3; death by SIGKILL sets crashed_ with exit_code_
// 0, so look at exit_status before the code.
void ChildProcess::reap(bool block) {
    if (!running()) {
        return;
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) {
        return;
    }
    ended_ = true;
    crashed_ = !WIFEXITED(status);
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    close_fd(pidfd_);
    close_fd(input_);
}

void ChildProcess::close_pipes() {
    close_fd(input_);
    close_fd(output_);
    close_fd(error_fd_);
    close_fd(pidfd_);
}

} // namespace DFU
