#include "sm_a.h"

#include "progress_parser.h"
#include "run_fault.h"
#include "transfer.h"
#include "transfer_outcome.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Process-wide: only the very first pass of any worker starts without the restart delay.
std::atomic<bool> first_pass_done{false};

// Process-wide memory of the debug logger: whether the last logged emission repeats.
std::atomic<bool> last_emission_repeats{false};

void sleep_ms(int milliseconds) {
    QThread::msleep(static_cast<unsigned long>(std::max(0, milliseconds)));
}

// Runs in the emitting thread (direct connection), so the log sink must be thread-safe.
void log_emission(const QString& name, bool repeats) {
    const bool previous_repeats = last_emission_repeats.exchange(repeats);
    if (previous_repeats && (name == "NoDevConn" || name == "scanning")) {
        return;
    }
    qDebug() << QString("SM_A: /sig_" + name);
}

} // namespace

SM_A::SM_A(QString desired_FW_dfu_path, QString desired_FW_bin_path, QString uploaded_FW_bin_path,
           QObject* parent)
    : QThread(parent), desired_FW_dfu_path(std::move(desired_FW_dfu_path)),
      desired_FW_bin_path(std::move(desired_FW_bin_path)),
      uploaded_FW_bin_path(std::move(uploaded_FW_bin_path)), pause(sleep_ms) {
    // The signals that carry these reach the GUI thread queued.
    qRegisterMetaType<DFU::WriteOutcome>();
    qRegisterMetaType<DFU::ListingIssue>();
    qRegisterMetaType<DFU::RunFault>();
    qRegisterMetaType<DFU::TransferPhase>();
    qRegisterMetaType<SM_A::Command>();
    qDebug() << "SM_A created";
}

SM_A::~SM_A() {
    do_stop();
    qDebug() << "SM_A: Waiting in dtor";
    wait();
}

void SM_A::set_command(Command new_command) {
    QMutexLocker lock(&mutex);
    command = new_command;
    command_has_unit = false;
}

void SM_A::set_command(Command new_command, const DFU::DeviceItem& unit) {
    QMutexLocker lock(&mutex);
    command = new_command;
    command_has_unit = true;
    command_unit = unit;
}

SM_A::Command SM_A::get_command() {
    QMutexLocker lock(&mutex);
    return command;
}

void SM_A::do_stop() {
    QMutexLocker lock(&mutex);
    stop_requested = true;
}

bool SM_A::is_stopping() {
    QMutexLocker lock(&mutex);
    return stop_requested;
}

bool SM_A::is_writing() {
    QMutexLocker lock(&mutex);
    return writing;
}

// The stop check and the mark are made in one hold of the mutex: whoever asks for a stop
// and then finds no write running knows that none will start.
bool SM_A::begin_write() {
    QMutexLocker lock(&mutex);
    if (stop_requested) {
        return false;
    }
    writing = true;
    return true;
}

void SM_A::end_write() {
    QMutexLocker lock(&mutex);
    writing = false;
}

// Reading and resetting in one hold of the mutex, so a request made in between is not lost.
SM_A::Command SM_A::take_command() {
    QMutexLocker lock(&mutex);
    const Command taken = command;
    command = none;
    return taken;
}

bool SM_A::take_command_for_current_unit(Command* taken) {
    bool meant_for_current = true;
    {
        QMutexLocker lock(&mutex);
        *taken = command;
        meant_for_current = !command_has_unit || command_unit == current_unit;
        command = none;
    }
    if (meant_for_current) {
        return true;
    }
    // Judged on a unit that has gone since: another unit may stand in its place already.
    report_dropped(*taken);
    *taken = none;
    return false;
}

void SM_A::run() {
    for (;;) {
        emit sig_A0_entered();
        current_unit = DFU::DeviceItem();
        unit_locker.release();

        emit sig_A1_entered();
        if (is_stopping()) {
            return;
        }
        device_info = DFU::DeviceInfo();
        // A request meant for a unit that is gone must not reach the next one.
        drop_pending_command();
        emit sig_NoDevConn();
        if (first_pass_done.exchange(true)) {
            pause(restart_delay_ms);
        }

        bool same_pass = true;
        while (same_pass) {
            switch (scan()) {
            case ScanOutcome::lost:
                same_pass = false;
                break;
            case ScanOutcome::faulty:
                if (!wait_until_faulty_unit_is_gone()) {
                    return;
                }
                same_pass = false;
                break;
            case ScanOutcome::connected:
                emit sig_A4_entered();
                if (is_stopping()) {
                    return;
                }
                pause(poll_interval_ms);
                same_pass = carry_out_pending_command();
                break;
            }
        }
    }
}

void SM_A::drop_pending_command() {
    report_dropped(take_command());
}

void SM_A::report_dropped(Command dropped) {
    switch (dropped) {
    case download:
        qDebug() << "Download dropped: the unit changed";
        emit sig_CommandDropped();
        break;
    case upload_and_compare:
        // The machine waits for the comparison's result: it is told that none was made.
        qDebug() << "Verification dropped: the unit changed";
        emit sig_FwUploadFailed(-1, false);
        emit sig_FwUploadedDiffers();
        break;
    case none:
        break;
    }
}

DFU::RunOptions SM_A::reading_options() {
    DFU::RunOptions options;
    options.stop_requested = [this] { return is_stopping(); };
    return options;
}

DFU::RunOptions SM_A::with_progress(DFU::RunOptions options) {
    // Shared: the runner may copy the options; the parser keeps a split update between reads.
    auto parser = std::make_shared<DFU::ProgressParser>();
    options.on_output = [this, parser](const QByteArray& bytes) {
        for (const DFU::TransferProgress& update : parser->feed(bytes)) {
            emit sig_TransferProgress(update.phase, update.percent);
        }
    };
    return options;
}

SM_A::ScanOutcome SM_A::scan() {
    emit sig_A2_entered();
    emit sig_scanning();
    const upgrade::Selection selection = upgrade::select_unit(QString(), reading_options());
    if (selection.issue == DFU::ListingIssue::list_failed && is_stopping()) {
        // Killed by the stop request: nothing to report.
        return ScanOutcome::lost;
    }
    if (!selection.unit) {
        if (selection.issue != DFU::ListingIssue::no_unit) {
            emit sig_ListingUnusable(selection.issue);
        }
        return ScanOutcome::lost;
    }
    const DFU::DeviceItem item = *selection.unit;
    if (item == current_unit) {
        return ScanOutcome::connected;
    }
    switch (hold_unit_lock(item)) {
    case upgrade::UnitLocker::Claim::held:
        break;
    case upgrade::UnitLocker::Claim::busy:
        // Another process drives this unit: it is neither read nor written here.
        emit sig_ListingUnusable(DFU::ListingIssue::unit_busy);
        return ScanOutcome::lost;
    case upgrade::UnitLocker::Claim::not_ours:
        emit sig_ListingUnusable(DFU::ListingIssue::unit_lock_unusable);
        return ScanOutcome::lost;
    }

    // A request still pending was meant for the unit that was here before: a download must
    // never reach a unit that has not been judged yet. Requests for this unit follow its read.
    // Reported before the new unit is, so that receivers tell it from the new unit's reports.
    drop_pending_command();
    emit sig_UnitSelected(item.serial, item.path);
    emit sig_readingInfo();
    emit sig_NoDevConn();
    current_unit = item;
    // A unit that replaced another one without an empty scan in between must not inherit
    // any field that its own read leaves alone.
    device_info = DFU::DeviceInfo();
    bool block_failed = false;
    const DFU::CommandResult read =
        DFU::read_device_info(current_unit, &device_info, reading_options(), &block_failed);
    if (read.exit_code != 0) {
        if (is_stopping()) {
            return ScanOutcome::lost;
        }
        const DFU::RunFault fault = DFU::classify_run_fault(read);
        // Another program's claim or the computer's fault is no fault of the unit's, and a
        // unit that answered with its OTP block is not parked for one failed read of its
        // information block: each is read again at the next pass, without being unplugged.
        const bool read_again = fault == DFU::RunFault::interface_busy ||
                                DFU::is_computers_fault(fault) || block_failed;
        if (read_again) {
            emit sig_ReadAgainNextPass();
        }
        emit sig_RunFault(fault);
        emit sig_DeviceError(read.output);
        return read_again ? ScanOutcome::lost : ScanOutcome::faulty;
    }
    emit sig_DevConn();
    return ScanOutcome::connected;
}

upgrade::UnitLocker::Claim SM_A::hold_unit_lock(const DFU::DeviceItem& item) {
    const bool tried_before = unit_locker.keeps(item.serial);
    const upgrade::UnitLocker::Claim claim = unit_locker.take(item.serial);
    // Logged once for the unit; the claim is kept, so the next scans do not try again.
    if (claim == upgrade::UnitLocker::Claim::not_ours && !tried_before) {
        qWarning() << "Cannot make the unit lock" << unit_locker.path();
    }
    return claim;
}

bool SM_A::still_the_current_unit() {
    return upgrade::still_listed_alone(current_unit, false, reading_options());
}

bool SM_A::wait_until_faulty_unit_is_gone() {
    emit sig_A7_entered();
    emit sig_scanning();
    // The stop request is looked at here as well, so a faulty unit that stays attached
    // cannot hold up the shutdown.
    do {
        if (is_stopping()) {
            return false;
        }
        pause(poll_interval_ms);
        if (is_stopping()) {
            return false;
        }
    } while (still_the_current_unit());
    return true;
}

bool SM_A::carry_out_pending_command() {
    Command taken = none;
    if (!take_command_for_current_unit(&taken)) {
        // The machine judged another unit: a new pass lets it see this one afresh.
        return false;
    }
    switch (taken) {
    case upload_and_compare:
        verify_FW();
        return true;
    case download:
        // Once a stop is asked for, no write begins.
        if (is_stopping()) {
            qDebug() << "Download dropped: stop requested";
            return true;
        }
        download_FW();
        return false;
    case none:
        break;
    }
    return true;
}

void SM_A::download_FW() {
    // The unit may have been swapped since it was read: write only when the one unit
    // listed now is the same unit, on the same port. dfu-util is told that unit, too.
    if (!still_the_current_unit()) {
        qDebug() << "Download dropped: the unit changed";
        emit sig_CommandDropped();
        return;
    }
    // Proven here so that no write is announced that will not be made; the download proves
    // the image again right before dfu-util starts.
    if (DFU::prove_desired_image(desired_FW_bin_path).proof != Files::Proof::proven) {
        qDebug() << "Download dropped: the firmware image is not proven";
        emit sig_ImageNotProven(download);
        return;
    }
    if (!begin_write()) {
        qDebug() << "Download dropped: stop requested";
        return;
    }
    emit sig_A5_entered();
    emit sig_FwDownloading();
    emit sig_DownloadStarted();
    // The writing dfu-util holds the unit's lock too: should this program die, the unit
    // stays locked until the write has ended, and no other instance reads or writes it.
    DFU::RunOptions options;
    options.inherited_descriptor = unit_locker.descriptor();
    const DFU::DownloadOutcome outcome =
        DFU::download_FW_judged(current_unit, desired_FW_bin_path, with_progress(options));
    end_write();
    if (outcome.image != Files::Proof::proven) {
        // Changed in the moment between the two proofs: still nothing was written.
        qDebug() << "Download dropped: the firmware image is not proven";
        emit sig_ImageNotProven(download);
        return;
    }
    if (!outcome.judged.written()) {
        emit sig_RunFault(DFU::classify_run_fault(outcome.run));
    }
    // Whatever the judgment, the next pass reads the unit afresh, and a unit that returns with
    // the desired revision is verified.
    emit sig_FwWriteJudged(outcome.judged);
    emit sig_FwDownloadResult(outcome.run.exit_code);
    emit sig_FwDownloaded();
}

void SM_A::verify_FW() {
    emit sig_A6_entered();
    emit sig_FwUploading();
    const DFU::VerifyOutcome verified = DFU::verify_FW_with_result(
        current_unit, desired_FW_bin_path, uploaded_FW_bin_path, with_progress(reading_options()));
    if (verified.image != Files::Proof::proven) {
        qDebug() << "Verification dropped: the firmware image is not proven";
        emit sig_ImageNotProven(upload_and_compare);
        emit sig_FwUploadedDiffers();
        return;
    }
    if (verified.matches) {
        qDebug() << "Uploaded FW matches";
        emit sig_FwUploadedMatches();
    } else {
        qDebug() << "Uploaded FW does not match";
        if (verified.upload.exit_code != 0) {
            // Whether the unit left or stopped answering is told apart by listing it again.
            const bool still_listed = !is_stopping() && still_the_current_unit();
            emit sig_RunFault(DFU::classify_run_fault(verified.upload));
            emit sig_FwUploadFailed(verified.upload.exit_code, still_listed);
        }
        emit sig_FwUploadedDiffers();
    }
}

void SM_A::enable_debug_output() {
    qInfo() << "SM_A: Adding connections to show debug output (state transitions)";
    const auto log_signal = [this](void (SM_A::*signal)(), const char* name, bool repeats) {
        const QString signal_name = name;
        connect(
            this, signal, this, [signal_name, repeats] { log_emission(signal_name, repeats); },
            Qt::DirectConnection);
    };
    log_signal(&SM_A::sig_NoDevConn, "NoDevConn", true);
    log_signal(&SM_A::sig_scanning, "scanning", true);
    log_signal(&SM_A::sig_readingInfo, "readingInfo", false);
    log_signal(&SM_A::sig_DevConn, "DevConn", false);
    log_signal(&SM_A::sig_FwDownloading, "FwDownloading", false);
    log_signal(&SM_A::sig_FwDownloaded, "FwDownloaded", false);
    log_signal(&SM_A::sig_FwUploading, "FwUploading", false);
    log_signal(&SM_A::sig_FwUploadedDiffers, "FwUploadedDiffers", false);
    log_signal(&SM_A::sig_FwUploadedMatches, "FwUploadedMatches", false);
}
