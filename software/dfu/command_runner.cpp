#include "carried_files.h"
#include "child_process.h"
#include "command.h"
#include "files.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>

namespace DFU {

int run_command_timeout_ms = 30000;
int run_command_stop_grace_ms = 500;

void take_time_out_from_environment() {
    bool ok = false;
    const int timeout_ms = qEnvironmentVariableIntValue("VELANTO_COMMAND_TIMEOUT_MS", &ok);
    if (ok && timeout_ms > 0) {
        run_command_timeout_ms = timeout_ms;
        qInfo() << "Command time-out:" << timeout_ms << "ms";
    }
}

bool is_write_command(CmdID id) {
    return id == download_FW;
}

namespace {

// How often a waiting runner looks at the clock and at a stop request.
constexpr int wait_slice_ms = 50;
// How long a runner lets the child's output gather once some has come. dfu-util writes a
// progress line for every block, a few hundred in a transfer; reading each as it comes would
// cost the child a wake-up of this thread, and the window a repaint, for every one. The
// progress shown still moves 50 times a second, and the child's end is noticed at once.
constexpr int output_gather_ms = 20;

QString decode_output(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return QString();
    }
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// A listing runs on every poll: the same standard error each time is logged once, until it
// changes. Every other command's standard error is logged when there is any.
bool should_log_error(CmdID id, const QString& error) {
    if (id != list) {
        return !error.isEmpty();
    }
    static QMutex mutex;
    static QString last_list_error;
    QMutexLocker lock(&mutex);
    const bool repeated = error == last_list_error;
    last_list_error = error;
    return !error.isEmpty() && !repeated;
}

// The loader looks in LD_LIBRARY_PATH before the tool's own folder: a libusb that the user's
// environment names there is the one the tool has always loaded, and stays so.
bool environment_supplies_libusb() {
    const QString folders = qEnvironmentVariable("LD_LIBRARY_PATH");
    for (const QString& folder : folders.split(':', Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(folder + "/libusb-1.0.so.0")) {
            return true;
        }
    }
    return false;
}

// One child process from start to end; collects both streams as they arrive.
class ChildRun {
public:
    ChildRun(const QString& program, const QStringList& arguments, const RunOptions& options,
             bool write, const Files::SealedTool& sealed)
        : options(options) {
        // A Ctrl+C on the terminal must not reach a running write: it runs in its own group.
        process.set_own_process_group(write);
        // A write outlives this process should it die (the front ends ignore SIGPIPE): its
        // progress lines would otherwise end it once nobody reads them.
        process.set_keep_sigpipe_ignored(write);
        std::vector<int> inherited = options.further_descriptors;
        inherited.push_back(options.inherited_descriptor);
        if (sealed.valid()) {
            // The proven tool runs from its sealed copy and loads its sealed libusb, which
            // satisfies the tool's need for libusb-1.0.so.0 by its name before any search.
            process.set_executable_descriptor(sealed.program);
            if (!environment_supplies_libusb()) {
                process.set_preload(QString("/proc/self/fd/%1").arg(sealed.library));
                inherited.push_back(sealed.library);
            }
        }
        process.set_inherited_descriptors(inherited);
        started_ = process.start(program, arguments);
    }

    bool started() const { return started_; }
    QString error_string() const { return process.error_string(); }

    // Waits until the child has ended (true) or has said nothing for timeout_ms (-1: without
    // limit). Anything on standard output or error counts: a transfer that moves, however
    // slowly, prints its progress. A stop request ends the wait early when `stoppable`.
    bool wait(int timeout_ms, bool stoppable, bool* stopped) {
        QElapsedTimer clock; // since the child last said something
        clock.start();
        QElapsedTimer since_stop;
        while (process.running()) {
            if (stoppable && !since_stop.isValid() && options.stop_requested &&
                options.stop_requested()) {
                since_stop.start();
            }
            if (since_stop.isValid() && since_stop.elapsed() >= run_command_stop_grace_ms) {
                *stopped = true;
                return false;
            }
            int slice = wait_slice_ms;
            if (timeout_ms >= 0) {
                const qint64 left = timeout_ms - clock.elapsed();
                if (left <= 0) {
                    return false;
                }
                slice = int(std::min<qint64>(slice, left));
            }
            // Returns at once when the child ends or writes; what it wrote is handed on.
            process.wait(slice);
            const bool said_something = drain();
            if (said_something) {
                clock.restart();
            }
            if (said_something && process.running()) {
                qint64 gather = output_gather_ms;
                if (timeout_ms >= 0) {
                    gather = std::clamp<qint64>(timeout_ms - clock.elapsed(), 0, gather);
                }
                process.wait_for_end(int(gather));
            }
        }
        drain();
        return true;
    }

    void kill() {
        process.kill();
        drain();
    }

    QProcess::ExitStatus exit_status() const { return process.exit_status(); }
    int exit_code() const { return process.exit_code(); }

    const QByteArray& output() const { return stdout_bytes; }
    const QByteArray& error() const { return stderr_bytes; }

private:
    // Hands on what the child wrote since the last call; true when it wrote anything.
    bool drain() {
        const QByteArray out = process.read_output();
        if (!out.isEmpty()) {
            stdout_bytes += out;
            if (options.on_output) {
                options.on_output(out);
            }
        }
        const QByteArray error = process.read_error();
        stderr_bytes += error;
        return !out.isEmpty() || !error.isEmpty();
    }

    const RunOptions& options;
    ChildProcess process;
    bool started_ = false;
    QByteArray stdout_bytes;
    QByteArray stderr_bytes;
};

} // namespace

namespace {

// The command table points at the extracted tool in the working directory.
bool runs_working_copy() {
    return !Command::path.isEmpty() && Files::external_dir.isValid() &&
           QDir::cleanPath(Command::path) == QDir::cleanPath(Files::external_dir.path());
}

// Hashing both files takes some 1.7 ms (see the benchmark), about half the CPU time of a
// listing's dfu-util run, made twice a second while no unit is attached: they are hashed
// again only when they have changed since their last proof.
bool working_tool_is_proven() {
    for (const Files::ID id : {Files::dfu_util_executable, Files::libusb_library}) {
        const Files::Proof proof = Files::prove_working_file_if_changed(id);
        if (proof != Files::Proof::proven) {
            qWarning() << "The working copy is not the carried file:" << Files::proof_name(proof);
            return false;
        }
    }
    return true;
}

} // namespace

CommandResult run_command(CmdID id, const QStringList& extra_arguments, const RunOptions& options) {
    const auto found = commands.find(id);
    const Command command = found != commands.end() ? found->second : Command();
    const QString program =
        Command::path.isEmpty() ? command.program : Command::path + "/" + command.program;
    const QStringList arguments = command.arguments + extra_arguments + options.unit_arguments;

    if (id != list) {
        qInfo() << "Start " << program << arguments;
    }

    if (runs_working_copy() && !working_tool_is_proven()) {
        qInfo() << "Not started: the working copy of dfu-util or its libusb is not the "
                   "program's own:"
                << program << arguments;
        CommandResult refused{
            -1, QString(), QString(),
            "the working copy of dfu-util or its libusb is not the program's own"};
        refused.tool_not_proven = true;
        return refused;
    }

    // What was proven at the extraction is what runs; the check above only tells the user
    // that the files on disk were changed.
    const Files::SealedTool sealed = runs_working_copy() ? Files::sealed_tool() : Files::SealedTool();
    ChildRun child(program, arguments, options, is_write_command(id), sealed);
    if (!child.started()) {
        qInfo() << "Could not start" << program << arguments << "error:" << child.error_string();
        return {-1, QString(), QString(), child.error_string()};
    }

    // A command that only reads may be cut short; a write never is, whatever happens.
    const bool may_kill = !is_write_command(id);
    bool stopped = false;
    bool timed_out = false;
    if (!child.wait(run_command_timeout_ms, may_kill, &stopped)) {
        if (stopped) {
            qInfo() << "Stop requested: killing" << program << arguments;
            child.kill();
        } else {
            qInfo() << "waitForFinished(): Process did not finish in time, exit status:"
                    << child.exit_status() << "and output:" << decode_output(child.output());
            if (may_kill) {
                qInfo() << "will kill it: it only reads";
                child.kill();
                timed_out = true;
            } else {
                qInfo() << "will wait again, forever";
                child.wait(-1, false, &stopped);
            }
        }
    }

    CommandResult result;
    result.timed_out = timed_out;
    result.output = decode_output(child.output());
    result.error = decode_output(child.error());
    // A killed child ends by a signal, so it reads as crashed: -1.
    result.exit_code = child.exit_status() == QProcess::NormalExit ? child.exit_code() : -1;
    const bool log_error = should_log_error(id, result.error);
    if (result.exit_code != 0) {
        qInfo() << "Exit with" << result.exit_code << "from" << program << arguments
                << "returned:" << result.output;
        if (!result.error.isEmpty()) {
            qInfo() << "Standard error:" << result.error;
        }
    } else if (log_error) {
        qInfo() << "Standard error from" << program << arguments << "returned:" << result.error;
    }
    return result;
}

} // namespace DFU
