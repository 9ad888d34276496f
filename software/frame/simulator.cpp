/*
 * Redirects entries of DFU::commands to a script, so that code running a command by its id reaches
 * the simulator. The setup has to come before the first command that is to be simulated.
 */
#include "simulator.h"

#include "command.h"

#include <QDebug>
#include <utility>

namespace simulator {

namespace {

// Fixed by the build: the directory "simulator" beside the program's sources.
const QString& simulator_dir() {
    static const QString dir = QStringLiteral(VELANTO_SIMULATOR_DIR);
    return dir;
}

} // namespace

void setup_for_simulated_dfu_util(Setup setup) {
    static const std::pair<DFU::CmdID, const char*> verbs[] = {
        {DFU::list, "list"},
        {DFU::version, "version"},
        {DFU::upload_OTP, "upload_OTP"},
        {DFU::upload_FW_info, "upload_FW"},
        {DFU::upload_FW, "upload_FW"},
        {DFU::download_FW, "download_FW"},
        {DFU::setup_prepared_config, "setup_prepared_config"},
    };
    // Only bit 0 of setup counts here: an odd value adds --fast-progress.
    const bool fast = (setup & 1) != 0;
    for (const auto& [id, verb] : verbs) {
        DFU::Command& command = DFU::commands[id];
        QStringList arguments = {"--dfu-util-command", verb};
        if (fast) {
            arguments << "--fast-progress";
        }
        command.program = dfu_util_path("dfu-util_simulator.sh");
        // The prefix goes in front of the arguments already there, so upload_FW_info gets
        // "--dfu-util-command upload_FW" before its own; a second call would prepend it again.
        command.arguments = arguments + command.arguments;
    }
}

QString dfu_util_path(QString name) {
    return simulator_dir() + "/" + name;
}

int sim_setup_prepared_config(QString config) {
    const DFU::CommandResult result = DFU::run_command(DFU::setup_prepared_config, {config});
    if (result.exit_code == 0) {
        return 0;
    }
    qInfo() << "Failed to setup simulation config " << config << "with code" << result.exit_code;
    return result.exit_code;
}

} // namespace simulator
