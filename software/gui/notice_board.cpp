#include "notice_board.h"

#include "announcer.h"
#include "main_window.h"
#include "unbreakable_hyphens.h"

#include <QAccessible>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <utility>

NoticeBoard::NoticeBoard(const Settings::GUI* gui, QLabel* label, QString upgradable_products,
                         QObject* parent)
    : QObject(parent), gui(gui), label(label), upgradable_products(std::move(upgradable_products)),
      temporary_folder(QDir::tempPath()), install(support::install_kind()) {}

void NoticeBoard::show(const QString& text_id, const QStringList& args) {
    display(text_id, args, args);
    if (!stopped()) {
        kind = Kind::shown;
    }
}

namespace {

QString filled(QString text, const QStringList& args) {
    for (const QString& arg : args) {
        text = text.arg(arg);
    }
    return text;
}

} // namespace

void NoticeBoard::display(const QString& text_id, const QStringList& args,
                          const QStringList& english_args) {
    const Settings::LabelData* entry = gui->label(text_id);
    const QString text = entry ? filled(entry->text, args) : QString();
    const bool appears = text_id != id || text != shown_text;
    const bool was_empty = shown_text.isEmpty();
    id = text_id;
    shown_text = text;
    english_text = entry ? filled(entry->english(), english_args) : QString();
    if (label) {
        label->setText(with_unbreakable_hyphens(text));
        // The label's window may be drawn smaller than the screen asks, and its fonts with it.
        const auto* window = qobject_cast<const MainWindow*>(label->window());
        fit_notice_text(label, gui->notice.point_size, window ? window->fontScale() : 1.0);
        // A screen reader reads the text as typed, commands with their plain hyphens.
        label->setAccessibleName(text);
    }
    // A notice repeated by every scan is one notice, logged and announced once.
    if (appears) {
        qInfo().noquote() << "Notice:" << english_text;
        if (label) {
            if (was_empty) {
                QAccessibleEvent shown(label.data(), QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&shown);
            }
            Announcer::of(label)->announce(label);
        }
        emit changed(id);
    }
}

void NoticeBoard::clear() {
    kind = Kind::none;
    if (!standing.isEmpty()) {
        // In the place of an empty line; no news while it is shown already.
        display(standing, standing_args, standing_english_args);
        kind = Kind::standing;
        return;
    }
    if (id.isEmpty()) {
        return;
    }
    id.clear();
    shown_text.clear();
    english_text.clear();
    if (label) {
        // QLabel::clear() tells a screen reader nothing; it would keep the old notice.
        label->clear();
        label->setAccessibleName(QString());
        QAccessibleEvent name(label.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleEvent hidden(label.data(), QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
    }
    emit changed(id);
}

void NoticeBoard::set_standing(const QString& text_id, const QStringList& args,
                               const QStringList& english_args) {
    standing = text_id;
    standing_args = args;
    standing_english_args = english_args.isEmpty() ? args : english_args;
    if (kind == Kind::none || kind == Kind::standing) {
        clear();
    }
}

void NoticeBoard::put(Kind new_kind, const QString& text_id, const QStringList& args) {
    put(new_kind, text_id, args, args);
}

void NoticeBoard::put(Kind new_kind, const QString& text_id, const QStringList& args,
                      const QStringList& english_args) {
    if (stopped()) {
        return;
    }
    display(text_id, args, english_args);
    kind = new_kind;
    if (kind == Kind::result) {
        result_serial = selected_serial;
    }
}

void NoticeBoard::on_scanning() {
    // A scan that ended without listing a unit or an issue found nothing attached: what the
    // listing said before no longer holds.
    if ((kind == Kind::listing || kind == Kind::fault) && !scan_reported) {
        clear();
    }
    // A unit that did not answer has been unplugged, as its notice asked: the status line
    // can no longer say that it is attached.
    if (kind == Kind::attempt && !scan_reported) {
        clear();
    }
    scan_reported = false;
}

void NoticeBoard::on_unit_selected(const QString& serial, const QString&) {
    scan_reported = true;
    selected_serial = serial;
    if (stopped()) {
        return;
    }
    if (kind == Kind::result) {
        if (adopt_next_unit) {
            // The unit that took the place of the dropped command's unit.
            result_serial = serial;
        } else if (serial != result_serial) {
            clear();
        }
    } else if (kind == Kind::fault && serial == fault_serial) {
        // Read again after a fault that was not the unit's: the notice holds until the read
        // succeeds.
    } else if (kind != Kind::none) {
        clear();
    }
    adopt_next_unit = false;
    // Told once this unit is judged, when the status line names it.
    if (replaced_written_unit()) {
        replacing_serial = serial;
    } else if (serial != replacing_serial) {
        replacing_serial.clear();
    }
}

void NoticeBoard::on_unit_judged() {
    // The status line names this unit now: the notice says that it is not the written one,
    // which stays unverified. Told until this unit leaves or the machine has news of it.
    if (!replacing_serial.isEmpty() && replacing_serial == selected_serial) {
        replacing_serial.clear();
        put(Kind::attachment, "notice_writtenReplaced");
    }
}

bool NoticeBoard::replaced_written_unit() {
    // The attempt tracker may hear of the new unit before or after the board does.
    const bool awaited_elsewhere = attempt.written() && !attempt.finished() &&
                                   !attempt.serial.isEmpty() && attempt.serial != selected_serial;
    if (!std::exchange(written_did_not_return, false) && !awaited_elsewhere) {
        return false;
    }
    if (awaited_elsewhere) {
        replaced_attempt_id = attempt.attempt_id;
    }
    return true;
}

void NoticeBoard::on_listing_unusable(DFU::ListingIssue issue) {
    switch (issue) {
    case DFU::ListingIssue::none:
    case DFU::ListingIssue::no_unit:
        // No words, and no report either: a scan that lists nothing clears the notice of an
        // earlier listing.
        return;
    case DFU::ListingIssue::several_units:
        put(Kind::listing, "notice_severalUnits");
        break;
    case DFU::ListingIssue::unready_unit:
        put(Kind::listing, "notice_unitNotReady");
        break;
    case DFU::ListingIssue::access_denied:
        // The package brings the udev rule; a build from the source tree has its script.
        put(Kind::listing, install == support::InstallKind::packaged ? "notice_accessDeniedPackaged"
                                                                     : "notice_accessDenied");
        break;
    case DFU::ListingIssue::unit_busy:
        put(Kind::listing, "notice_unitBusy");
        break;
    case DFU::ListingIssue::unit_lock_unusable:
        // The log names the lock file.
        put(Kind::listing, "notice_unitLockUnusable");
        break;
    case DFU::ListingIssue::list_failed:
        // The log has dfu-util's exit code and output; the window says that listing fails.
        put(Kind::listing, "notice_listFailed");
        break;
    case DFU::ListingIssue::tool_cannot_run:
        put(Kind::listing, "notice_toolCannotRun");
        break;
    case DFU::ListingIssue::working_files_missing:
        put(Kind::listing, "notice_workingFilesMissing", {temporary_folder});
        break;
    case DFU::ListingIssue::tool_not_proven:
        on_tool_not_proven(working_folder);
        break;
    }
    scan_reported = true;
}

void NoticeBoard::on_run_fault(DFU::RunFault fault) {
    pending_fault = fault;
}

bool NoticeBoard::put_fault_notice(Kind new_kind) {
    const DFU::RunFault fault = pending_fault;
    pending_fault = DFU::RunFault::none;
    switch (fault) {
    case DFU::RunFault::interface_busy:
        // Another program has claimed the unit.
        put(new_kind, "notice_unitBusy");
        break;
    case DFU::RunFault::disk_full:
        put(new_kind, "notice_diskFull", {temporary_folder});
        break;
    case DFU::RunFault::file_unwritable:
        put(new_kind, "notice_fileUnwritable", {temporary_folder});
        break;
    case DFU::RunFault::working_files_missing:
        put(new_kind, "notice_workingFilesMissing", {temporary_folder});
        break;
    case DFU::RunFault::none:
    case DFU::RunFault::unit_failed:
    case DFU::RunFault::unit_lost:
        return false;
    }
    if (new_kind == Kind::fault) {
        fault_serial = selected_serial;
    }
    return true;
}

void NoticeBoard::on_read_again_next_pass() {
    read_again = true;
}

void NoticeBoard::on_device_error() {
    const bool repeated = std::exchange(read_again, false);
    // Advice to disconnect is for the unit's own faults only: it could cut another
    // program's running write short.
    if (put_fault_notice(Kind::fault)) {
        return;
    }
    if (repeated) {
        // Read again at every pass until it succeeds: one notice, held for this unit.
        put(Kind::fault, "notice_readFailed");
        fault_serial = selected_serial;
    } else {
        put(Kind::attempt, "notice_readFailed");
    }
}

void NoticeBoard::on_unit_read() {
    if (kind == Kind::fault) {
        clear();
    }
}

void NoticeBoard::on_download_started() {
    if (!stopped()) {
        clear();
    }
}

namespace {

// The notice of a download's end. A write whose leave the unit did not confirm is told as
// written: the verification after the unit's return decides, as always. dfu-util's exit code
// is for the log, which has it beside the write's judgment.
QString download_notice(bool written) {
    return written ? "notice_written" : "notice_writeFailed";
}

} // namespace

void NoticeBoard::on_write_judged(const DFU::WriteOutcome& outcome) {
    if (!outcome.written() && put_fault_notice(Kind::result)) {
        return;
    }
    put(Kind::result, download_notice(outcome.written()));
}

void NoticeBoard::on_attempt_changed(const upgrade::Attempt& changed) {
    attempt = changed;
    if (changed.outcome == upgrade::Outcome::did_not_return &&
        changed.attempt_id != replaced_attempt_id) {
        written_did_not_return = true;
    }
}

void NoticeBoard::show_stopped_after_download() {
    show(attempt.written() ? "notice_stoppedAfterWrite" : "notice_stoppedAfterWriteFailed");
}

void NoticeBoard::on_command_dropped() {
    put(Kind::result, "notice_nothingWritten");
    adopt_next_unit = true;
}

void NoticeBoard::on_upload_failed(int, bool unit_still_listed) {
    upload_failed = true;
    // The status line still says connected when the unit is listed: the notice must agree.
    if (!put_fault_notice(Kind::result)) {
        put(Kind::result, unit_still_listed ? "notice_verifyStalled" : "notice_verifyInterrupted");
    }
}

void NoticeBoard::on_image_not_proven_before_write(const QString& path) {
    put(Kind::result, "notice_imageChangedBeforeWrite", {path});
}

void NoticeBoard::on_image_not_proven_before_verify(const QString& path) {
    image_not_proven = true;
    put(Kind::result, "notice_imageChangedBeforeVerify", {path});
}

void NoticeBoard::on_tool_not_proven(const QString& folder) {
    scan_reported = true;
    put(Kind::listing, "notice_toolChanged", {folder});
}

void NoticeBoard::on_unit_gone() {
    if (kind == Kind::attachment) {
        clear();
    }
}

void NoticeBoard::on_other_product(const QString& product_name) {
    if (product_name.isEmpty()) {
        put(Kind::attachment, "notice_unknownProduct", {upgradable_products});
    } else {
        put(Kind::attachment, "notice_otherProduct", {product_name, upgradable_products});
    }
}

void NoticeBoard::on_blank_otp() {
    put(Kind::attachment, "notice_blankOtp");
}

void NoticeBoard::on_verifying() {
    upload_failed = false;
    image_not_proven = false;
    if (!stopped()) {
        clear();
    }
}

void NoticeBoard::on_firmware_matches(const QString& revision) {
    put(Kind::result, "notice_verified", {revision});
}

void NoticeBoard::on_firmware_differs() {
    // A failed upload or a refused comparison is reported as such, not as a difference.
    if (!upload_failed && !image_not_proven) {
        put(Kind::result, "notice_differs");
    }
}

namespace {

// The stop notice that takes the place of a result whose advice only a running tool can
// follow (click, repeat the steps); empty where the result is quoted as it is.
QString stop_notice_after(const QString& result_id) {
    static const QHash<QString, QString> stops = {
        {"notice_written", "notice_stoppedAfterWrite"},
        {"notice_writeFailed", "notice_stoppedAfterWriteFailed"},
        {"notice_differs", "notice_stoppedAfterDiffers"},
        {"notice_verifyInterrupted", "notice_stoppedUnchecked"},
        {"notice_verifyStalled", "notice_stoppedUnchecked"},
    };
    return stops.value(result_id);
}

} // namespace

void NoticeBoard::on_stopped() {
    // The stop must not hide a result: a written firmware that nobody has verified, say.
    if (kind == Kind::result) {
        const QString stop_id = stop_notice_after(id);
        if (!stop_id.isEmpty()) {
            put(Kind::stopped, stop_id);
        } else {
            put(Kind::stopped, "notice_stoppedAfterResult", {shown_text}, {english_text});
        }
    } else if (written_unverified() || id == "notice_writtenReplaced") {
        // Stopped while the written unit was away or being checked, or after another unit
        // took its place.
        put(Kind::stopped, "notice_stoppedAfterWrite");
    } else {
        put(Kind::stopped, "notice_stopped");
    }
}

void NoticeBoard::on_stopped_during_write() {
    put(Kind::stopped, "notice_waitingForWrite");
}

bool NoticeBoard::written_unverified() const {
    using upgrade::Outcome;
    return attempt.written() &&
           (attempt.outcome == Outcome::none || attempt.outcome == Outcome::stopped ||
            attempt.outcome == Outcome::unit_left || attempt.outcome == Outcome::did_not_return);
}
