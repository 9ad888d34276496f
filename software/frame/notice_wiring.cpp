#include "notice_wiring.h"

#include "files.h"
#include "globals.h"
#include "main_window.h"
#include "notice_board.h"
#include "platform.h"
#include "run_fault.h"
#include "scan.h"
#include "sm_a.h"
#include "sm_b.h"

namespace {

// The names the notice gives a unit's product; empty for a code without a name of its own.
QString connected_product_name() {
    const DFU::DeviceInfo& info = sm_B->device_info;
    return Device::is_known(info.OTP_info.product.type) ? info.OTP_info.product_name() : QString();
}

QString upgradable_product_names() {
    Device::ProductInfo desired;
    desired.type = settings.desired_type;
    return desired.product_name();
}

// The listing issues the notice explains; nothing listed needs no words.
void report_listing_issue(NoticeBoard* board, DFU::ListingIssue issue) {
    switch (issue) {
    case DFU::ListingIssue::several_units:
        board->on_listing_unusable(NoticeBoard::ListingProblem::several_units);
        break;
    case DFU::ListingIssue::unready_unit:
        board->on_listing_unusable(NoticeBoard::ListingProblem::unready_unit);
        break;
    case DFU::ListingIssue::access_denied:
        board->on_listing_unusable(NoticeBoard::ListingProblem::access_denied);
        break;
    case DFU::ListingIssue::unit_busy:
        board->on_listing_unusable(NoticeBoard::ListingProblem::unit_busy);
        break;
    case DFU::ListingIssue::list_failed:
        // The log has dfu-util's exit code and output; the window says that listing fails.
        board->on_listing_unusable(NoticeBoard::ListingProblem::list_failed);
        break;
    case DFU::ListingIssue::tool_cannot_run:
        board->on_listing_unusable(NoticeBoard::ListingProblem::tool_cannot_run);
        break;
    case DFU::ListingIssue::working_files_missing:
        board->on_listing_unusable(NoticeBoard::ListingProblem::working_files_missing);
        break;
    case DFU::ListingIssue::tool_not_proven:
        board->on_tool_not_proven(Files::external_dir.path());
        break;
    case DFU::ListingIssue::none:
    case DFU::ListingIssue::no_unit:
        break;
    }
}

// The worker's fault classes in the board's terms: the unit's own faults are one.
NoticeBoard::Fault board_fault(DFU::RunFault fault) {
    switch (fault) {
    case DFU::RunFault::interface_busy:
        return NoticeBoard::Fault::other_program;
    case DFU::RunFault::disk_full:
        return NoticeBoard::Fault::disk_full;
    case DFU::RunFault::file_unwritable:
        return NoticeBoard::Fault::file_unwritable;
    case DFU::RunFault::working_files_missing:
        return NoticeBoard::Fault::working_files_missing;
    case DFU::RunFault::none:
    case DFU::RunFault::unit_failed:
    case DFU::RunFault::unit_lost:
        break;
    }
    return NoticeBoard::Fault::units;
}

} // namespace

void connect_notice_board(MainWindow* window) {
    auto* board =
        new NoticeBoard(&settings.gui, window->noticeLabel, upgradable_product_names(), window);
    noticeBoard = board;

    // The worker's reports arrive queued, in the order it made them.
    QObject::connect(sm_A, &SM_A::sig_scanning, board, &NoticeBoard::on_scanning);
    QObject::connect(sm_A, &SM_A::sig_UnitSelected, board, &NoticeBoard::on_unit_selected);
    QObject::connect(sm_A, &SM_A::sig_ListingUnusable, board,
                     [board](DFU::ListingIssue issue) { report_listing_issue(board, issue); });
    QObject::connect(sm_A, &SM_A::sig_RunFault, board,
                     [board](DFU::RunFault fault) { board->on_run_fault(board_fault(fault)); });
    QObject::connect(sm_A, &SM_A::sig_ReadAgainNextPass, board,
                     &NoticeBoard::on_read_again_next_pass);
    QObject::connect(sm_A, &SM_A::sig_DeviceError, board, [board] { board->on_device_error(); });
    QObject::connect(sm_A, &SM_A::sig_DevConn, board, &NoticeBoard::on_unit_read);
    QObject::connect(sm_A, &SM_A::sig_FwDownloading, board, &NoticeBoard::on_download_started);
    QObject::connect(sm_A, &SM_A::sig_FwWriteJudged, board, &NoticeBoard::on_write_judged);
    QObject::connect(sm_A, &SM_A::sig_CommandDropped, board, &NoticeBoard::on_command_dropped);
    QObject::connect(sm_A, &SM_A::sig_FwUploadFailed, board, &NoticeBoard::on_upload_failed);
    QObject::connect(sm_A, &SM_A::sig_ImageNotProven, board, [board](SM_A::Command command) {
        const QString path = sm_A->desired_FW_bin_path;
        if (command == SM_A::download) {
            board->on_image_not_proven_before_write(path);
        } else {
            board->on_image_not_proven_before_verify(path);
        }
    });

    QObject::connect(sm_B->B1, &QState::entered, board, &NoticeBoard::on_unit_gone);
    QObject::connect(sm_B, &SM_B::sig_InvalidProduct, board,
                     [board] { board->on_other_product(connected_product_name()); });
    QObject::connect(sm_B->B9, &QState::entered, board, [board] {
        // A service build offers the upgrade: nothing to explain then.
        if (!have_service_build()) {
            board->on_blank_otp();
        }
    });
    QObject::connect(sm_B, &SM_B::sig_UploadingVerifying, board, &NoticeBoard::on_verifying);
    QObject::connect(sm_B, &SM_B::sig_FwMatches, board,
                     [board] { board->on_firmware_matches(sm_B->device_info.FW_revision); });
    QObject::connect(sm_B, &SM_B::sig_FwDiffers, board, &NoticeBoard::on_firmware_differs);

    QObject::connect(window, &MainWindow::finished, board, &NoticeBoard::on_stopped);
}
