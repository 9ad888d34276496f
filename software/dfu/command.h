#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>
#include <map>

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
    int exit_code = 0; // -1: crashed or could not be started
    QString output;    // standard output up to the first NUL byte
};

// How long run_command waits before it logs a time-out and waits again without limit.
extern int run_command_timeout_ms;

// Runs the command synchronously in the calling thread.
CommandResult run_command(CmdID id, const QStringList& extra_arguments = {});

namespace dfu_util {
extern const QString expected_output_of_execution_test;
QString basename();
QString full_path();
bool execution_test();
} // namespace dfu_util

} // namespace DFU
