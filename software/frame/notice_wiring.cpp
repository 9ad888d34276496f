/*
 * Turns what the worker thread sm_A, the state machine sm_B and the attempt tracker report into
 * calls on one notice board. Each connection has the board as its context, so it ends with the
 * board and its handler runs on the board's thread. Where a notice depends on state held
 * elsewhere, a lambda reads it from the globals when the signal is delivered. So sm_A, sm_B and
 * attemptTracker must exist before connect_notice_board() runs.
 */
#include "notice_wiring.h"

#include "attempt_tracker.h"
#include "files.h"
#include "globals.h"
#include "main_window.h"
#include "notice_board.h"
#include "sm_a.h"
#include "sm_b.h"

namespace {

// The names the notice gives a unit's product; empty for a code without a name of its own.
QString connected_product_name() {
    const DFU::DeviceInfo& info = sm_B->device_info;
    return Device::is_known(info.OTP_info.product.type) ? info.OTP_info.product_name() : QString();
}

// Only the type is set, so the name rests on settings.desired_type alone; init_application() fills
// that before the board is made, and the board gets the result once.
QString upgradable_product_names() {
    Device::ProductInfo desired;
    desired.type = settings.desired_type;
    return desired.product_name();
}

} // namespace

void connect_notice_board(MainWindow* window) {
    auto* board =
        new NoticeBoard(&settings.gui, window->noticeLabel, upgradable_product_names(), window);
    noticeBoard = board;
    board->set_working_folder(Files::external_dir.path());

    // The worker's reports arrive queued, in the order it made them.
    QObject::connect(sm_A, &SM_A::sig_scanning, board, &NoticeBoard::on_scanning);
    QObject::connect(sm_A, &SM_A::sig_UnitSelected, board, &NoticeBoard::on_unit_selected);
    QObject::connect(sm_A, &SM_A::sig_ListingUnusable, board, &NoticeBoard::on_listing_unusable);
    QObject::connect(sm_A, &SM_A::sig_RunFault, board, &NoticeBoard::on_run_fault);
    QObject::connect(sm_A, &SM_A::sig_ReadAgainNextPass, board,
                     &NoticeBoard::on_read_again_next_pass);
    QObject::connect(sm_A, &SM_A::sig_DeviceError, board, [board] { board->on_device_error(); });
    QObject::connect(sm_A, &SM_A::sig_DevConn, board, &NoticeBoard::on_unit_read);
    QObject::connect(sm_A, &SM_A::sig_FwDownloading, board, &NoticeBoard::on_download_started);
    QObject::connect(sm_A, &SM_A::sig_FwWriteJudged, board, &NoticeBoard::on_write_judged);
    QObject::connect(sm_A, &SM_A::sig_CommandDropped, board, &NoticeBoard::on_command_dropped);
    QObject::connect(sm_A, &SM_A::sig_FwUploadFailed, board, &NoticeBoard::on_upload_failed);
    QObject::connect(sm_A, &SM_A::sig_ImageNotProven, board, [board](SM_A::Command command) {
        // Read from sm_A at delivery, since the signal carries only the command. A download means
        // the image was refused before a write; every other command takes the verify branch.
        const QString path = sm_A->desired_FW_bin_path;
        if (command == SM_A::download) {
            board->on_image_not_proven_before_write(path);
        } else {
            board->on_image_not_proven_before_verify(path);
        }
    });

    QObject::connect(sm_B->B1, &QState::entered, board, &NoticeBoard::on_unit_gone);
    QObject::connect(sm_B, &SM_B::sig_DeviceConnected, board, &NoticeBoard::on_unit_judged);
    QObject::connect(sm_B, &SM_B::sig_InvalidProduct, board,
                     [board] { board->on_other_product(connected_product_name()); });
    QObject::connect(sm_B->B9, &QState::entered, board, [board] {
        // Where the verdict lets the unit be written (a service build), nothing to explain.
        if (!sm_B->judgment.may_write) {
            board->on_blank_otp();
        }
    });
    QObject::connect(sm_B, &SM_B::sig_UploadingVerifying, board, &NoticeBoard::on_verifying);
    QObject::connect(sm_B, &SM_B::sig_FwMatches, board, [board] {
        // The tracker is made before this wiring so that it sees the report first; its attempt is
        // therefore read here, not captured earlier.
        board->on_firmware_matches(attemptTracker->attempt().revision_after);
    });
    QObject::connect(attemptTracker, &AttemptTracker::changed, board,
                     &NoticeBoard::on_attempt_changed);
    QObject::connect(sm_B, &SM_B::sig_FwDiffers, board, &NoticeBoard::on_firmware_differs);

    QObject::connect(window, &MainWindow::finished, board, [board] {
        // Tested when the window finishes: a running write is let finish, so its notice differs
        // from a plain stop. The waiting notice in safe_quit.cpp is queued to come after this one.
        if (sm_A && sm_A->is_writing()) {
            board->on_stopped_during_write();
        } else {
            board->on_stopped();
        }
    });
}
