#pragma once

#include <QString>

// Sends every dfu-util command to the simulator script instead of the tool.
namespace simulator {

// Only the lowest bit is examined.
enum Setup { normal = 0, fast_progress = 1 };

// Rewrites every entry of DFU::commands to run the script with its verb in front of the
// tool's own arguments. Called once, at start-up, before any command runs.
void setup_for_simulated_dfu_util(Setup setup);

// The simulator directory followed by "/" and name.
QString dfu_util_path(QString name);

// Asks the script to switch to a prepared configuration; 0 on success, else its exit code.
int sim_setup_prepared_config(QString config);

} // namespace simulator
