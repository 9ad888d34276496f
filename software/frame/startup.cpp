#include "startup.h"

#include "arguments.h"
#include "attempt_recording.h"
#include "attempt_tracker.h"
#include "carried_files.h"
#include "command.h"
#include "desired_firmware.h"
#include "files.h"
#include "fonts.h"
#include "fw_info.h"
#include "globals.h"
#include "instance_lock.h"
#include "log_window.h"
#include "main_window.h"
#include "once_shown.h"
#include "platform.h"
#include "record_settings.h"
#include "record_wiring.h"
#include "simulator.h"
#include "sm_a.h"
#include "sm_b.h"
#include "support_misc.h"
#include "ui_language.h"
#include "wiring.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <cstdlib>
#include <functional>
#include <memory>

void GUI_init() {
    // The fonts' thread works while the settings are read and the window is made.
    prepare_window_start_up();
    init_environment();
    init_application();
}

namespace {

const QString settings_path = ":resources/settings_GUI.json";

// The window title and the message boxes' caption.
QString program_title() {
    return QCoreApplication::translate("Startup", "Velanto Firmware Upgrade Tool");
}

// Held until the process ends.
std::unique_ptr<support::InstanceLock> instance_lock;

} // namespace

StopMessage start_up_text(const QString& id) {
    try {
        // The desktop's language: a stop may come before the translations are installed.
        const Settings::GUI gui = Settings::make_GUI(settings_path, support::desktop_ui_language());
        if (const Settings::LabelData* entry = gui.label(id); entry && !entry->text.isEmpty()) {
            return {entry->text, entry->english()};
        }
    } catch (const QString& error) {
        qWarning().noquote() << error;
    }
    return {id, id};
}

void stop_start_up(const StopMessage& message) {
    stop_start_up(message.shown, message.english);
}

void stop_start_up(const QString& message, const QString& logged) {
    qCritical().noquote() << (logged.isNull() ? message : logged);
    support::wait_for_fonts_in_background();
    // A window shown before the stop can do nothing: only the message stays in sight.
    if (mainWindow) {
        mainWindow->hide();
    }
    // Where a user may see no terminal, the window system shows it too.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" &&
        platform != "minimal") {
        QMessageBox::critical(nullptr, program_title(), message);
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
                      .arg(Files::WorkingDir::parent(), Files::external_dir.errorString()));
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
    // The texts in code speak the desktop's language (the options were read before).
    support::install_translations(support::desktop_ui_language());
    take_instance_lock_or_exit();
    // A password in the shared record's setting is refused before anything runs.
    const record::Settings record_settings = record::load_settings();
    if (!record_settings.ok()) {
        stop_start_up(record_settings.message);
    }
    apply_test_time_outs();

    if (use_log_window) {
        // From here on every message belongs in the log window, so it is made now; without
        // the option it waits until the main window is on the screen.
        logWindow = new LogWindow(nullptr);
        qInstallMessageHandler(logWindowMessageHandler);
    }

    if (simulator::use) {
        qInfo() << "Will use simulator (i.e. option 'use_simulator).";
    } else {
        qInfo() << "Will use real device (i.e. no option 'use_simulator'.)";
    }

    if (simulator::use) {
        simulator::setup_for_simulated_dfu_util(simulator::normal);
    }

    qInfo() << "Compiled for platform (OS):" << support_misc::compiled_for_platform()
            << "with 'DEBUG'" << (support_misc::compiled_w_DEBUG ? "defined" : "not defined");
}

Settings::GUI load_gui_settings_or_exit(const QString& path, const QString& language) {
    try {
        return Settings::make_GUI(path, language);
    } catch (const QString& error) {
        qCritical().noquote() << "Cannot start without the GUI settings file:" << error;
        support::wait_for_fonts_in_background();
        std::exit(1);
    }
}

void init_application() {
    settings.gui = load_gui_settings_or_exit(settings_path, support::ui_language());
    // What the window paints of the image it carries, read from the resources themselves:
    // the extracted copy is made only once the window is on the screen.
    const DFU::DesiredFirmware carried = DFU::carried_desired_firmware();
    settings.desired_type = carried.type;
    settings.desired_revision = carried.revision;

    mainWindow = MainWindow_factory(&settings, nullptr, simulator::use,
                                    MainWindow::TextLayout::at_first_expose);
    mainWindow->setWindowTitle(program_title());
    once_shown(mainWindow, finish_start_up);
}

void finish_start_up() {
    if (sm_A) {
        return; // finished already
    }
    // Should the window never have been exposed: what it tells is read from its labels.
    mainWindow->layOutTexts();
    // Read only now: the window manager gets the icon's every size, decoded.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":resources/icon-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    // Nothing runs a tool before this: without the directory none from the search path may.
    make_working_dir_or_exit();
    Files::remove_abandoned_working_dirs();
    if (!simulator::use) {
        DFU::Command::path = Files::external_dir.path();
    }
    if (!logWindow) {
        logWindow = new LogWindow(nullptr);
    }
    logWindow->dialog->setWindowTitle(settings.gui.text("log_title"));
    if (!use_log_window) {
        // Ctrl+L opens the dialog all the same; it must not look like an empty log.
        logWindow->dialog->addNote(settings.gui.text("log_notRecorded"));
    }

    extract_working_files_or_exit();
    support_misc::mark_file_executable(DFU::dfu_util::full_path());
    DFU::dfu_util::execution_test();
    start_machines();
}

void start_machines() {
    if (sm_A) {
        return; // started already
    }
    const Device::FW_Info desired = DFU::desired_FW_Info();
    qInfo().noquote() << "Desired (embedded)" << desired;

    sm_A = new SM_A(Files::working_path(Files::desired_FW_fileName_dfu),
                    Files::working_path(Files::desired_FW_fileName_bin),
                    Files::working_path(Files::uploaded_FW_fileName_bin), nullptr);
    sm_A->restart_delay_ms = 500;
    sm_A->poll_interval_ms = 1000;
    sm_A->enable_debug_output();

    sm_B = new SM_B(sm_A, settings.desired_type, settings.desired_revision);
    sm_B->enable_debug_output();
    // Made before the wiring, so that it has seen each report before the window reacts.
    attemptTracker = new AttemptTracker(sm_A, sm_B, DFU::desired_firmware(), qApp);
    const record::Settings record_settings = record::load_settings();
    auto* recording = new AttemptRecording(attemptTracker, record_settings, attemptTracker);

    add_connections(qApp);
    connect_service_record(mainWindow.data(), recording, record_settings);
    QObject::connect(sm_B, &QStateMachine::started, [] {
        qInfo() << "Starting sm_A";
        sm_A->start();
    });
    sm_B->start();
}
