#include "startup.h"

#include "arguments.h"
#include "carried_files.h"
#include "command.h"
#include "files.h"
#include "fonts.h"
#include "globals.h"
#include "instance_lock.h"
#include "log_window.h"
#include "main_window.h"
#include "platform.h"
#include "simulator.h"
#include "sm_a.h"
#include "sm_b.h"
#include "support_misc.h"
#include "transfer.h"
#include "wiring.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <cstdlib>
#include <memory>

void GUI_init() {
    init_environment();
    init_application();
}

namespace {

const QString program_title = "Velanto Firmware Upgrade Tool";
const QString settings_path = ":resources/settings_GUI.json";

// Held until the process ends.
std::unique_ptr<support::InstanceLock> instance_lock;

// The settings are loaded only after the checks that may stop the start-up; such a stop reads
// its message from the same file at that moment. A file that cannot be read leaves the id.
QString start_up_text(const QString& id) {
    try {
        const QString text = Settings::make_GUI(settings_path).text(id);
        if (!text.isEmpty()) {
            return text;
        }
    } catch (const QString& error) {
        qWarning().noquote() << error;
    }
    return id;
}

} // namespace

void stop_start_up(const QString& message) {
    qCritical().noquote() << message;
    // Where a user may see no terminal, the window system shows it too.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" &&
        platform != "minimal") {
        QMessageBox::critical(nullptr, program_title, message);
    }
    std::exit(1);
}

void take_instance_lock_or_exit() {
    instance_lock = std::make_unique<support::InstanceLock>(instance_lock_name);
    if (instance_lock->try_lock()) {
        return;
    }
    if (instance_lock->could_not_be_made()) {
        // Without a runtime directory there is no session to share; the tool runs alone.
        qWarning() << "Cannot make the instance lock" << instance_lock->path();
        return;
    }
    stop_start_up(start_up_text("startup_runningAlready").arg(instance_lock->holder_pid()));
}

void make_working_dir_or_exit() {
    if (Files::external_dir.isValid()) {
        return;
    }
    // Without it the tool would run whatever dfu-util the search path finds.
    stop_start_up(start_up_text("startup_noWorkingDir")
                      .arg(QDir::tempPath(), Files::external_dir.errorString()));
}

void extract_working_files_or_exit() {
    const Files::Extraction extraction =
        Files::extract_and_prove({Files::desired_FW_dfu, Files::desired_FW_bin,
                                  Files::dfu_util_executable, Files::libusb_library});
    switch (extraction.outcome) {
    case Files::Extraction::done:
        // Read at once from the image just proven, and kept: what the window offers to
        // install is never read from a copy changed later.
        DFU::desired_FW_Info();
        return;
    case Files::Extraction::no_directory:
        make_working_dir_or_exit();
        break;
    case Files::Extraction::not_extracted:
        stop_start_up(start_up_text("startup_notExtracted")
                          .arg(extraction.file.isEmpty() ? QString("?") : extraction.file,
                               Files::external_dir.path()));
    case Files::Extraction::not_proven:
        stop_start_up(
            start_up_text("startup_notProven").arg(extraction.file, Files::external_dir.path()));
    }
}

void apply_test_time_outs() {
    DFU::take_time_out_from_environment();
}

void init_environment() {
    parse_arguments(QCoreApplication::instance());
    take_instance_lock_or_exit();
    make_working_dir_or_exit();
    Files::remove_abandoned_working_dirs();
    apply_test_time_outs();
    support::setup_fonts();

    logWindow = new LogWindow(nullptr);
    if (use_log_window) {
        qInstallMessageHandler(logWindowMessageHandler);
    }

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

    extract_working_files_or_exit();
    support_misc::mark_file_executable(DFU::dfu_util::full_path());
    DFU::dfu_util::execution_test();
}

Settings::GUI load_gui_settings_or_exit(const QString& path) {
    try {
        return Settings::make_GUI(path);
    } catch (const QString& error) {
        qCritical().noquote() << "Cannot start without the GUI settings file:" << error;
        std::exit(1);
    }
}

void init_application() {
    const Device::FW_Info desired = DFU::desired_FW_Info();
    qInfo().noquote() << "Desired (embedded)" << desired;

    settings.gui = load_gui_settings_or_exit(settings_path);
    settings.desired_type = desired.product.type;
    settings.desired_revision = desired.revision;

    logWindow->dialog->setWindowTitle(settings.gui.text("log_title"));
    if (!use_log_window) {
        // Ctrl+L opens the dialog all the same; it must not look like an empty log.
        logWindow->dialog->addNote(settings.gui.text("log_notRecorded"));
    }

    mainWindow = MainWindow_factory(&settings, nullptr, simulator::use);
    mainWindow->setWindowTitle(program_title);

    sm_A = new SM_A(Files::working_path(Files::desired_FW_fileName_dfu),
                    Files::working_path(Files::desired_FW_fileName_bin),
                    Files::working_path(Files::uploaded_FW_fileName_bin), nullptr);
    sm_A->restart_delay_ms = 500;
    sm_A->poll_interval_ms = 1000;
    sm_A->enable_debug_output();

    sm_B = new SM_B(sm_A, settings.desired_type, settings.desired_revision);
    sm_B->enable_debug_output();

    add_connections(qApp);
    QObject::connect(sm_B, &QStateMachine::started, [] {
        qInfo() << "Starting sm_A";
        sm_A->start();
    });
    // The factory has shown the window already, complete and in its place.
    sm_B->start();
}
