#pragma once

#include "attempt.h"
#include "install_kind.h"
#include "run_fault.h"
#include "scan.h"
#include "settings.h"
#include "write_outcome.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;

// Tells the user in one line what happened and what to do next. It listens to the facts
// that the worker and the state machine report, picks the text from the settings file (the
// "notice_*" entries), writes it into the notice label and logs every notice that appears
// as "Notice: <text>", in English whatever language the label speaks. It is empty while
// nothing needs saying.
//
// A result (written, failed, verified, nothing written) stays after the unit is unplugged,
// until another unit is listed; what the current attachment shows (several units, another
// product, ...) goes with it. The stop keeps a result in its notice, told as what happened
// before the stop where the result's advice needs a running tool. Once the machines are
// stopped only show() changes the notice.
class NoticeBoard : public QObject {
    Q_OBJECT

public:
    // upgradable_products: the names of the products this tool upgrades, for the texts that
    // name them. The label may be null: the log line is written all the same.
    NoticeBoard(const Settings::GUI* gui, QLabel* label, QString upgradable_products,
                QObject* parent = nullptr);

    // The folder named by the texts of the computer's faults (TMPDIR); QDir::tempPath()
    // unless set.
    void set_temporary_folder(const QString& folder) { temporary_folder = folder; }
    // The folder that holds the working copies of dfu-util and libusb, named by the notice
    // of a refused run; empty unless set.
    void set_working_folder(const QString& folder) { working_folder = folder; }
    // The install whose advice the access notice gives; this process's unless set.
    void set_install_kind(support::InstallKind kind) { install = kind; }

    // The id of the notice shown, empty when none; and its text.
    QString text_id() const { return id; }
    QString text() const { return shown_text; }

    // Puts up the notice with this id, its place markers filled in order with args.
    void show(const QString& text_id, const QStringList& args = {});
    void clear();
    // A notice that stands whenever no other one is shown: put up now if the line is empty,
    // and again each time the line is cleared; every other notice takes its place while it
    // lasts, so that it never hides news of the upgrade. english_args: its place markers for
    // the log. An empty id takes it down.
    void set_standing(const QString& text_id, const QStringList& args = {},
                      const QStringList& english_args = {});
    QString standing_id() const { return standing; }

    // Puts up, like show(), the stop with how the attempt's download ended: written (also
    // when only the leave was not confirmed) or failed. Once the machines are stopped only
    // this tells how a write that the stop waited for ended.
    void show_stopped_after_download();

signals:
    // After every change of the notice, with the new id (empty when cleared).
    void changed(const QString& text_id);

public slots:
    // The worker's facts.
    void on_scanning();
    void on_unit_selected(const QString& serial, const QString& path);
    // Why a listing showed no unit to work with. Nothing listed (no_unit) and one unit listed
    // (none) need no words; tool_not_proven is told as on_tool_not_proven(working folder).
    void on_listing_unusable(DFU::ListingIssue issue);
    // The failed read reported next is made again at the next pass.
    void on_read_again_next_pass();
    void on_device_error();
    void on_download_started();
    void on_write_judged(const DFU::WriteOutcome& outcome);
    // The window's attempt as it goes; what the results are told from once the machines stop.
    void on_attempt_changed(const upgrade::Attempt& attempt);
    void on_command_dropped();
    // unit_still_listed: the unit stopped answering but is still attached.
    void on_upload_failed(int exit_code, bool unit_still_listed = false);
    // Whose fault the failed run that is reported next was. none, unit_failed and unit_lost
    // are the unit's own: their failures are told as such.
    void on_run_fault(DFU::RunFault fault);
    // A unit was read (sig_DevConn): a fault of an earlier read of it no longer holds.
    void on_unit_read();
    // The working image at path was not proven: nothing was written, or nothing compared.
    void on_image_not_proven_before_write(const QString& path);
    void on_image_not_proven_before_verify(const QString& path);
    // A dfu-util run was refused: the working copy of dfu-util or libusb in folder is not
    // the program's own.
    void on_tool_not_proven(const QString& folder);

    // The state machine's facts.
    void on_unit_judged(); // a unit was read and judged (sig_DeviceConnected)
    void on_unit_gone();   // no unit connected any more
    void on_other_product(const QString& product_name); // empty: a product without a name
    void on_blank_otp();                                // a unit this build may not write
    void on_verifying();
    void on_firmware_matches(const QString& revision);
    void on_firmware_differs();
    void on_stopped();
    // Stopped while a write runs: the wait for it, for good; the write's end is told by
    // show_stopped_after_download(), never as "Stopped" meanwhile nor as a result to act on.
    void on_stopped_during_write();

private:
    // How long a notice lasts.
    enum class Kind {
        none,
        listing,    // until a scan lists no unit or a unit is selected
        attempt,    // until a unit is selected: the advice holds while the unit is away
        fault,      // a read failed through no fault of the unit's: until the unit is read,
                    // a scan lists no unit or another unit is selected
        attachment, // until no unit is connected or a unit is selected
        result,     // until a unit with another serial is selected
        shown,      // put up by show(): until another notice replaces it
        standing,   // set_standing's: until another notice replaces it, back when that goes
        stopped,    // for good
    };

    // Sets label and log; what the notice is about is left to the callers. The label shows
    // the text in the window's language, the log line its English with english_args.
    void display(const QString& text_id, const QStringList& args, const QStringList& english_args);
    void put(Kind kind, const QString& text_id, const QStringList& args = {});
    void put(Kind kind, const QString& text_id, const QStringList& args,
             const QStringList& english_args);
    bool stopped() const { return kind == Kind::stopped; }
    // The attempt's firmware was written and has not been read back since.
    bool written_unverified() const;
    // The unit selected last took the place of a written unit that had not come back to be
    // verified; forgets that it did.
    bool replaced_written_unit();
    // The notice of a run that failed through another program's or the computer's fault;
    // false for the unit's own. Forgets the fault.
    bool put_fault_notice(Kind kind);

    const Settings::GUI* gui;
    QPointer<QLabel> label;
    QString upgradable_products;

    QString id;
    QString shown_text;
    QString english_text; // what the log said of the notice shown
    Kind kind = Kind::none;
    QString selected_serial;       // the unit listed last
    QString result_serial;         // the unit a result is about
    bool scan_reported = true;     // the scan under way has listed a unit or an issue
    bool adopt_next_unit = false;  // a dropped command is about the unit listed next
    bool upload_failed = false;    // the verifying upload ended without a comparison
    bool image_not_proven = false; // the verification was refused: no comparison was made
    upgrade::Attempt attempt;      // the window's, also after the stop
    QString fault_serial;          // the unit a fault notice is about
    bool read_again = false;       // for the failed read reported next
    // Whose fault the failure reported next is.
    DFU::RunFault pending_fault = DFU::RunFault::none;
    QString temporary_folder;
    QString working_folder;
    QString
        standing; // set_standing's notice, its place markers in the window's and the log's words
    QStringList standing_args;
    QStringList standing_english_args;
    support::InstallKind install;

    // Another unit took the place of the attempt's written unit before it came back.
    bool written_did_not_return = false;
    QString replaced_attempt_id; // the attempt whose replacement has been told
    QString replacing_serial;    // the unit that took the written unit's place, until judged
};
