/*
 * Redirects the entries of DFU::commands to a simulator script, so that code calling run_command
 * needs no change. The script's directory is chosen on first use and then kept for the life of the
 * process. Switching configuration goes through the same command table, so the setup has to come
 * first.
 */
#include "simulator.h"

#include "command.h"
#include "simulator_location.h"

#include <QCoreApplication>
#include <QDebug>
#include <utility>

namespace simulator {

namespace {

#ifdef VELANTO_BUILD_TREE_SIMULATOR_DIR
const char* const build_tree_simulator_dir = VELANTO_BUILD_TREE_SIMULATOR_DIR;
#else
const char* const build_tree_simulator_dir = "";
#endif

// Looked up once, on first use: beside the installed program, or in the build's source tree.
const QString& simulator_dir() {
    // QCoreApplication must exist before the first call, because the application's directory is
    // needed here and the result is never looked up again.
    static const QString dir = locate_simulator_dir(QCoreApplication::applicationDirPath(),
                                                    QString::fromUtf8(build_tree_simulator_dir));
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
    const bool fast = (setup & 1) != 0;
    for (const auto& [id, verb] : verbs) {
        DFU::Command& command = DFU::commands[id];
        QStringList arguments = {"--dfu-util-command", verb};
        if (fast) {
            arguments << "--fast-progress";
        }
        command.program = dfu_util_path("dfu-util_simulator.sh");
        // The new arguments go in front of the existing ones, so a second call would put the verb
        // in twice.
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
