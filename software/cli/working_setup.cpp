#include "working_setup.h"

#include "command.h"
#include "files.h"
#include "simulator.h"
#include "support_misc.h"

namespace cli {

QString prepare_working_directory(bool use_simulator) {
    if (!Files::external_dir.isValid()) {
        return "the working directory cannot be made in " + Files::WorkingDir::parent() + " (" +
               Files::external_dir.errorString() + "); set TMPDIR to a folder this user may write";
    }
    if (use_simulator) {
        simulator::setup_for_simulated_dfu_util(simulator::normal);
    } else {
        DFU::Command::path = Files::external_dir.path();
    }
    if (!Files::extract_resources(
            {Files::desired_FW_bin, Files::dfu_util_executable, Files::libusb_library}, true)) {
        return "the bundled dfu-util or the firmware image could not be extracted into " +
               Files::external_dir.path();
    }
    if (!support_misc::mark_file_executable(DFU::dfu_util::full_path())) {
        return "cannot make " + DFU::dfu_util::full_path() + " executable";
    }
    return QString();
}

} // namespace cli
