#include "startup.h"

#include "arguments.h"
#include "command.h"
#include "files.h"
#include "platform.h"
#include "simulator.h"
#include "support_misc.h"

#include <QCoreApplication>
#include <QDebug>

void GUI_init() {
    parse_arguments(QCoreApplication::instance());

    if (simulator::use) {
        qInfo() << "Will use simulator (i.e. option 'use_simulator).";
    } else {
        qInfo() << "Will use real device (i.e. no option 'use_simulator'.)";
    }

    if (simulator::use) {
        simulator::setup_for_simulated_dfu_util(simulator::normal);
    } else {
        DFU::Command::path = Files::external_dir.path();
    }

    qInfo() << "Compiled for platform (OS):" << support_misc::compiled_for_platform()
            << "with 'DEBUG'" << (support_misc::compiled_w_DEBUG ? "defined" : "not defined");

    Files::extract_resources({Files::desired_FW_dfu, Files::desired_FW_bin,
                              Files::dfu_util_executable, Files::libusb_library},
                             true);
    support_misc::mark_file_executable(DFU::dfu_util::full_path());
    DFU::dfu_util::execution_test();
}
