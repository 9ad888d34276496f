#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace DFU {

// One child process, started with posix_spawn and read through pipes. QProcess forks, and a
// fork copies (and then tears down) the page tables of the whole, large GUI process for
// every child; a spawn starts the child without copying the parent. The members mirror the
// few QProcess calls the runner makes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (searched in PATH when it holds no "/") with its own standard
    // input, output and error pipes; false, with error_string(), when it cannot be started.
    bool start(const QString& program, const QStringList& arguments);
    // Before start: the child leads a process group of its own, so the signals a terminal
    // sends its foreground group (Ctrl+C) reach the caller only, which decides.
    void set_own_process_group(bool own) { own_process_group_ = own; }
    // Before start: a SIGPIPE that the caller ignores stays ignored in the child (otherwise the
    // child starts with every signal at its default). Once the caller has gone, the child's
    // writes to its pipes then fail instead of ending it. posix_spawn can keep a signal
    // ignored but cannot ignore it, so the caller must ignore SIGPIPE itself.
    void set_keep_sigpipe_ignored(bool keep) { keep_sigpipe_ignored_ = keep; }
    // Before start: these descriptors of the caller stay open in the child under the same
    // numbers, close-on-exec or not; negative entries are passed over.
    void set_inherited_descriptors(std::vector<int> fds) { inherited_fds_ = std::move(fds); }
    // Before start: the child runs the program held by this descriptor (a sealed memory file),
    // with the program's name as its argv[0]; -1: the program's file.
    void set_executable_descriptor(int fd) { executable_fd_ = fd; }
    // Before start: the child's LD_PRELOAD begins with this path, before any it inherits.
    void set_preload(const QString& path) { preload_ = path; }
    QString error_string() const { return error_; }

    bool running() const { return pid_ > 0 && !ended_; }
    // Waits up to timeout_ms (-1: without limit) until the child has ended or has written
    // something; true when it has ended.
    bool wait(int timeout_ms);
    // Waits up to timeout_ms for the child's end only: what it writes meanwhile stays in the
    // pipes (64 kB each), and its writes wake nobody. True when it has ended.
    bool wait_for_end(int timeout_ms);
    // SIGKILL, then waits for the end.
    void kill();

    // What the child wrote since the last call.
    QByteArray read_output();
    QByteArray read_error();

    // NormalExit while it runs, as QProcess reports it.
    QProcess::ExitStatus exit_status() const {
        return crashed_ ? QProcess::CrashExit : QProcess::NormalExit;
    }
    int exit_code() const { return exit_code_; }

private:
    void read_available(int& fd, QByteArray& into);
    void reap(bool block);
    void close_pipes();

    pid_t pid_ = -1;
    int pidfd_ = -1;  // readable when the child ends (Linux); -1: polled instead
    int input_ = -1;  // write end of the child's standard input, kept open while it runs
    int output_ = -1; // read ends
    int error_fd_ = -1;
    bool own_process_group_ = false;
    bool keep_sigpipe_ignored_ = false;
    std::vector<int> inherited_fds_;
    int executable_fd_ = -1;
    QString preload_;
    bool ended_ = false;
    bool crashed_ = false;
    int exit_code_ = 0;
    QByteArray output_bytes_;
    QByteArray error_bytes_;
    QString error_;
};

} // namespace DFU
