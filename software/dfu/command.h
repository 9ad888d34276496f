#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

// The fixed dfu-util command lines and the runner that executes one of them.
namespace DFU {

enum CmdID {
    version = 0,
    list = 1,
    upload_OTP = 2,
    upload_FW_info = 3,
    upload_FW = 4,
    download_FW = 5,
    setup_prepared_config = 6,
};

struct Command {
    QString program = "dfu-util";
    QStringList arguments;

    // When not empty, every program is started as path + "/" + program.
    static QString path;

    operator QString() const;
};

QDebug operator<<(QDebug debug, const Command& command);

extern std::map<CmdID, Command> commands;

struct CommandResult {
    int exit_code = 0;      // -1: crashed, killed or could not be started
    QString output;         // standard output up to the first NUL byte
    QString error;          // standard error, decoded like output
    QString start_error;    // why the program could not be started; empty when it ran
    bool timed_out = false; // killed after run_command_timeout_ms without any output
    // Not started: the working copy of dfu-util or its libusb is not the program's own.
    bool tool_not_proven = false;
};

struct RunOptions {
    // Receives standard output as it arrives, while the child runs (for progress).
    std::function<void(const QByteArray&)> on_output;
    // Asked while a command that only reads runs; true kills it after the stop grace (a
    // download is never killed).
    std::function<bool()> stop_requested;
    // Put after all other arguments; names the unit (see DeviceItem::selector_arguments).
    QStringList unit_arguments;
    // A descriptor the child keeps open (the unit's lock, so that the lock lasts as long as
    // the write, see support::UnitLock); -1: none.
    int inherited_descriptor = -1;
    // Further descriptors the child keeps open (the sealed image it writes, as /dev/fd/N).
    std::vector<int> further_descriptors;
};

// How long a command may go without progress: without a byte on its standard output or
// error (dfu-util prints a progress line for every few blocks). A command that only reads is
// killed after it (exit code -1, its output kept), however long it ran before; one that keeps
// printing runs to its end. A download is waited for without limit after logging the
// time-out.
extern int run_command_timeout_ms;

// Tests shorten the time-out through VELANTO_COMMAND_TIMEOUT_MS (milliseconds, above 0);
// logs "Command time-out: N ms" when it is set.
void take_time_out_from_environment();

// How long a command that only reads may still run after a stop request before it is
// killed; one that is about to end anyway is let end.
extern int run_command_stop_grace_ms;

// True for the one command that writes to a unit; the runner never kills it.
bool is_write_command(CmdID id);

// Runs the command synchronously in the calling thread. When the command table points at
// the working directory (the program runs its extracted tool), the tool and its libusb are
// proven against the carried files first; a copy that is not proven is never started.
CommandResult run_command(CmdID id, const QStringList& extra_arguments = {},
                          const RunOptions& options = {});

namespace dfu_util {
extern const QString expected_output_of_execution_test;
QString basename();
QString full_path();
bool execution_test();
} // namespace dfu_util

} // namespace DFU
