#include "wiring.h"

#include "announcer.h"
#include "attempt_tracker.h"
#include "globals.h"
#include "install_button.h"
#include "log_window.h"
#include "main_window.h"
#include "notice_board.h"
#include "notice_wiring.h"
#include "progress_bar.h"
#include "progress_wiring.h"
#include "safe_quit.h"
#include "sm_a.h"
#include "sm_b.h"
#include "status_line.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QShortcut>
#include <QThread>
#include <QTimer>

namespace {

// What the status line calls the unit: its product's name, or a unit without product
// information (a blank or unusable product block, a code without a name).
QString product_name() {
    const Device::OTP_Info& otp = sm_B->device_info.OTP_info;
    if (Device::is_known(otp.product.type)) {
        return otp.product_name();
    }
    return settings.gui.text("status_productNone");
}

QString connected_text() {
    return settings.gui.text("status_devConn").arg(product_name());
}

QString revision_text() {
    const QString revision = sm_B->device_info.FW_revision;
    if (revision.isEmpty()) {
        return settings.gui.text("status_devRevUnknown").arg(product_name());
    }
    return settings.gui.text("status_devRev")
        .arg(product_name())
        .arg(StatusLine::revision_on_unit(settings.gui, revision));
}

// The no-unit text shown, empty while the status line tells of a connected unit.
QString no_unit_status_id;

// Settings may make no status label; then there is nothing to write into. Every new status
// is news for a screen reader, told once: what is attached, what has left.
void set_status(const QString& text) {
    no_unit_status_id.clear();
    if (mainWindow && mainWindow->statusLabel) {
        QLabel* label = mainWindow->statusLabel;
        const bool news = text != mainWindow->statusText();
        mainWindow->setStatusText(text);
        if (news) {
            Announcer::of(label)->announce(label);
        }
    }
}

// Without a unit the status line agrees with the notice: what is attached, what has left.
void set_no_unit_status() {
    const QString notice = noticeBoard ? noticeBoard->text_id() : QString();
    const QString id = StatusLine::id_without_unit(notice, no_unit_status_id);
    set_status(settings.gui.text(id));
    no_unit_status_id = id;
}

// Where a timed run waits for the transfer's first report, in percent of the bar.
constexpr int timed_run_ceiling = 5;

ProgressBar* progress_bar() {
    return mainWindow ? mainWindow->progressBar : nullptr;
}

void reset_message_handler() {
    qInstallMessageHandler(nullptr);
    qInfo() << "Msg-handler reset";
}

void show_no_device() {
    set_no_unit_status();
    // A failed write stays in sight while the unit is away (see connect_transfer_progress).
    ProgressBar* bar = progress_bar();
    if (bar && !bar->showsFailure()) {
        bar->setFormat(QString());
        bar->hide();
    }
}

void show_firmware_matches() {
    if (ProgressBar* bar = progress_bar()) {
        bar->showEnd(QCoreApplication::translate("Wiring", "Done. Disconnect USB cable."));
    }
    set_status(revision_text());
}

void show_firmware_differs() {
    set_status(revision_text());
    if (ProgressBar* bar = progress_bar()) {
        bar->timer->stop();
        bar->setValue(bar->minimum());
        bar->setFormat(QCoreApplication::translate("Wiring", "FW differs"));
        bar->hide();
    }
}

void toggle_log_window() {
    if (logWindow) {
        logWindow->toggle_visibility(mainWindow.data());
    }
}

} // namespace

int cleanup_wait_ms = 2000;

void add_connections(QApplication* app) {
    MainWindow* window = mainWindow.data();

    // A stop in the middle of an upgrade leaves a unit unverified: Escape and Q ask first.
    window->upgradeUnderWay = [] {
        return (sm_A && sm_A->is_writing()) ||
               (attemptTracker && attemptTracker->awaiting_return());
    };
    QObject::connect(window, &MainWindow::finished, reset_message_handler);
    QObject::connect(window, &MainWindow::finished, attemptTracker, &AttemptTracker::stop);
    QObject::connect(window, &MainWindow::finished, sm_B, &QStateMachine::stop);
    QObject::connect(window, &MainWindow::finished, stop_worker);
    // Nothing is written once the machines are stopped, so the button must not offer it.
    QObject::connect(window, &MainWindow::finished, window, &MainWindow::disableDownload);

    QObject::connect(sm_B, &SM_B::sig_UpgradeImpossible, window, &MainWindow::disableDownload);
    // Offered only where units may be written (see record_wiring.h).
    QObject::connect(sm_B, &SM_B::sig_UpgradePossible, window, [window] {
        if (sm_B->writes_allowed()) {
            window->enableDownload();
        }
    });
    QObject::connect(sm_B, &SM_B::sig_DeviceConnected, [] { set_status(connected_text()); });
    QObject::connect(sm_B, &SM_B::sig_DifferingRevision, [] { set_status(revision_text()); });
    QObject::connect(sm_B, &SM_B::sig_UpgradeImpossible, window, show_no_device);
    QObject::connect(window->installButton, &QAbstractButton::clicked, sm_B, &SM_B::do_download);
    // Only a machine that really enters its upgrading state starts the download progress;
    // a click in any other state, or after a stop, changes nothing on screen.
    // The timed runs stand in for the transfer until dfu-util reports its progress, and stop
    // short of the end to leave it the rest of the bar: a full timed bar would otherwise run
    // back to the transfer's first percentages.
    QObject::connect(sm_B, &SM_B::sig_Upgrading, [] {
        if (ProgressBar* bar = progress_bar()) {
            bar->startAutoProgress(QCoreApplication::translate("Wiring", "Upgrading firmware"),
                                   60.0, timed_run_ceiling);
        }
    });
    QObject::connect(sm_B, &SM_B::sig_UploadingVerifying, [] {
        if (ProgressBar* bar = progress_bar()) {
            bar->startAutoProgress(QCoreApplication::translate("Wiring", "Uploading & verifying"),
                                   0.5, timed_run_ceiling);
        }
    });
    QObject::connect(sm_B, &SM_B::sig_FwMatches, show_firmware_matches);
    QObject::connect(sm_B, &SM_B::sig_FwDiffers, show_firmware_differs);

    auto* main_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    main_shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(main_shortcut, &QShortcut::activated, toggle_log_window);
    auto* log_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), logWindow->dialog);
    log_shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(log_shortcut, &QShortcut::activated, toggle_log_window);

    connect_transfer_progress(window);
    connect_notice_board(window);
    QObject::connect(noticeBoard, &NoticeBoard::changed, window, [] {
        if (!no_unit_status_id.isEmpty()) {
            set_no_unit_status();
        }
    });
    guard_writes_of(window);

    // The machine has no final state, so this never fires today; it ends the application
    // should one be added.
    QObject::connect(sm_B, &QStateMachine::finished, app, &QCoreApplication::quit);
}

int GUI_cleanup(int exit_code) {
    qInfo() << "app.exec() returns: " << exit_code;
    if (sm_B) {
        sm_B->stop();
    }
    if (sm_A) {
        sm_A->do_stop();
    }
    qInfo() << "Waiting 2 s before deleting objects";
    QThread::msleep(static_cast<unsigned long>(cleanup_wait_ms));
    // Its recording thread writes what is queued before it ends.
    delete attemptTracker.data();
    delete sm_A;
    sm_A = nullptr;
    delete sm_B;
    sm_B = nullptr;
    return exit_code;
}
