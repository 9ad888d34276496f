#pragma once

#include "device_info.h"
#include "progress_parser.h"
#include "run_fault.h"
#include "scan.h"
#include "unit_choice.h"
#include "write_outcome.h"

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

// The device worker: the one thread that talks to units. It polls for a single unit in the
// bootloader, reads a newly listed unit, carries out the pending command and reports every
// step by a signal.
class SM_A : public QThread {
    Q_OBJECT
public:
    enum Command : int { none = 0, download = 1, upload_and_compare = 2 };

    SM_A(QString desired_FW_dfu_path, QString desired_FW_bin_path, QString uploaded_FW_bin_path,
         QObject* parent = nullptr);
    // Asks the loop to stop and waits for it without a time limit.
    ~SM_A() override;

    // The command is carried out for whichever unit is read and attached when it is taken up.
    void set_command(Command new_command);
    // The command is meant for `unit` (as reported with sig_DevConn, see reported_unit): it is
    // dropped unless that unit is still the one read and attached when it is taken up.
    void set_command(Command new_command, const DFU::DeviceItem& unit);
    Command get_command();
    void do_stop();
    bool is_stopping();
    // True while a download's dfu-util runs. No download begins after do_stop(), so once
    // this is false after a stop request it stays false.
    bool is_writing();

    // Logs the nine progress signals at the moment they are emitted, in the emitting thread.
    void enable_debug_output();

    // Written by the worker thread only, while it runs. The value it held at an emission of
    // sig_DevConn() is what a receiver copies in a direct connection to that signal.
    DFU::DeviceInfo device_info;
    QString desired_FW_dfu_path; // stored; the loop does not use it
    QString desired_FW_bin_path;
    QString uploaded_FW_bin_path;

    // The unit that device_info describes. Worker thread only: a receiver reads it in a direct
    // connection to sig_DevConn(), like device_info.
    const DFU::DeviceItem& reported_unit() const { return current_unit; }

private:
    DFU::DeviceItem current_unit; // the unit device_info describes; worker thread only
    // Held while the worker drives a unit, so that no other process (the command line)
    // reads or writes it meanwhile; worker thread only.
    upgrade::UnitLocker unit_locker{upgrade::Origin::window};
    Command command = none;        // under mutex
    bool command_has_unit = false; // under mutex: command_unit names the unit it is meant for
    DFU::DeviceItem command_unit;  // under mutex

public:
    // Set before the thread starts, read-only afterwards.
    int restart_delay_ms = 200;
    int poll_interval_ms = 200;
    // Waits out the restart delay and the poll interval; a plain sleep unless replaced. A test
    // replaces it to hold the loop at a known point of a pass. Set before the thread starts.
    std::function<void(int milliseconds)> pause;

private:
    bool stop_requested = false; // under mutex
    bool writing = false;        // under mutex
    QMutex mutex;

signals:
    void sig_NoDevConn();
    void sig_DevConn();
    void sig_scanning();
    void sig_readingInfo();
    void sig_DeviceError(QString message);
    void sig_FwDownloading();
    void sig_FwDownloaded();
    void sig_FwUploading();
    void sig_FwUploadedDiffers();
    void sig_FwUploadedMatches();
    void sig_A0_entered();
    void sig_A1_entered();
    void sig_A2_entered();
    void sig_A3_entered(); // declared, never emitted
    void sig_A4_entered();
    void sig_A5_entered();
    void sig_A6_entered();
    void sig_A7_entered();
    // Right before sig_readingInfo() for a newly listed unit: the unit that is read, and
    // that every later command of this pass names.
    void sig_UnitSelected(QString serial, QString path);
    // A scan found no usable unit for a reason other than no unit (never none or no_unit).
    void sig_ListingUnusable(DFU::ListingIssue issue);
    // What the download did, judged from all that dfu-util said (DFU::judge_write), right
    // before sig_FwDownloadResult().
    void sig_FwWriteJudged(DFU::WriteOutcome outcome);
    // The download's exit code, right before sig_FwDownloaded().
    void sig_FwDownloadResult(int exit_code);
    // The pending download was not started because the unit changed: it was lost or
    // replaced while the download waited, or the listing right before the download did not
    // show the same unit alone.
    void sig_CommandDropped();
    // The verifying upload failed (exit code; -1 when it was not made because the unit
    // changed), right before sig_FwUploadedDiffers(). unit_still_listed: a listing right after
    // the failure shows the same unit alone, so it stopped answering but is still attached.
    void sig_FwUploadFailed(int exit_code, bool unit_still_listed);
    // The phase and 0..100, during the download and the verifying upload.
    void sig_TransferProgress(DFU::TransferPhase phase, int percent);
    // The download's dfu-util is being started, after the unit was found unchanged.
    void sig_DownloadStarted();
    // Whose fault a failed dfu-util run was, right before the failure is reported:
    // sig_DeviceError, sig_FwDownloadResult or sig_FwUploadFailed.
    void sig_RunFault(DFU::RunFault fault);
    // The failed read that sig_DeviceError() reports next is made again at the next pass,
    // without the unit being unplugged first (another program's claim, the computer's fault,
    // or the information block's upload after the OTP block's succeeded).
    void sig_ReadAgainNextPass();
    // The working image (desired_FW_bin_path) is missing or not the image the program
    // carries: nothing was written (command download) or compared (upload_and_compare; then
    // sig_FwUploadedDiffers() follows, so the machine leaves its verifying state).
    void sig_ImageNotProven(SM_A::Command command);

protected:
    void run() override;

private:
    enum class ScanOutcome { connected, lost, faulty };

    ScanOutcome scan();
    // A7: true when the faulty unit has gone or been replaced, false when a stop was asked.
    bool wait_until_faulty_unit_is_gone();
    // The current unit, same serial and path, is the one usable unit listed now.
    bool still_the_current_unit();
    // Takes the lock of a newly listed unit (keeps it for the same serial); the unit is driven
    // only when it is held.
    upgrade::UnitLocker::Claim hold_unit_lock(const DFU::DeviceItem& item);
    // A4 to A6. True when the loop goes on scanning in the same pass.
    bool carry_out_pending_command();
    void download_FW();
    void verify_FW();
    // Marks the download as begun unless a stop was asked for: then it must not begin.
    bool begin_write();
    void end_write();
    Command take_command();
    // take_command for the current unit: false when the command was meant for another unit;
    // it is then dropped and reported.
    bool take_command_for_current_unit(Command* taken);
    // Forgets the pending command and reports it (report_dropped).
    void drop_pending_command();
    // A download that is not carried out: sig_CommandDropped(). A verification: no
    // comparison was made, sig_FwUploadFailed(-1) and sig_FwUploadedDiffers().
    void report_dropped(Command dropped);
    // For commands that only read: a stop request kills them.
    DFU::RunOptions reading_options();
    // Hands dfu-util's progress on as sig_TransferProgress.
    DFU::RunOptions with_progress(DFU::RunOptions options);
};

Q_DECLARE_METATYPE(SM_A::Command)
