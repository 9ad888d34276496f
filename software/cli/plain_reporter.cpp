/*
 * Words the sequence's events for a person. report() hands progress to draw_progress(), which
 * redraws one line on a terminal, and passes other events to text(), which picks the wording by
 * kind; an empty text prints nothing. The helpers read the facts by key, and a missing key reads
 * as an empty string, 0 or false, so an absent fact leads to the fallback wording. An open
 * progress bar is shared state: end_progress_line() must close it before another line is printed.
 * Errors and the closing advice go to err_, the rest to out_.
 */
#include "plain_reporter.h"

#include "install_kind.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace cli {

namespace {

// The lines speak the language the program installed; --json stays English.
struct Words {
    // Gives the free functions below a static tr() whose context is "cli::PlainReporter".
    // Translations are looked up under that context, so changing it here without the translation
    // files would leave the lines in English.
    Q_DECLARE_TR_FUNCTIONS(cli::PlainReporter)
};

// Characters between the brackets of the bar, so one # stands for a little over 3 percent.
constexpr int bar_width = 30;

// The steps that start a unit's bootloader, as the window shows them.
QString bootloader_steps() {
    // The text ends with a line feed, and both users, the waiting line and the next step, append
    // their following sentence directly to it.
    return Words::tr("  1. Disconnect power cable\n"
                     "  2. Wait for 2 minutes\n"
                     "  3. Press left \"MODEL\" button while connecting power cable\n"
                     "  4. Connect USB cable\n");
}

// Needs the fact "serial"; error_text() checks for it first, because without it the name would end
// in nothing.
QString unit_name(const QJsonObject& facts) {
    return Words::tr("unit %1").arg(facts["serial"].toString());
}

// A unit without product information (a blank OTP block) has no firmware "of its own", but
// its flash may still name the firmware it runs.
QString shown_revision(const QJsonObject& facts) {
    const QString revision = facts["firmware_revision"].toString();
    // Only a blank unit falls back to flash_revision. A programmed unit without firmware_revision
    // stays empty here, which revision_or_none() then words as having no firmware of its own.
    if (revision.isEmpty() && facts["otp_blank"].toBool()) {
        return facts["flash_revision"].toString();
    }
    return revision;
}

QString revision_or_none(const QJsonObject& facts) {
    const QString revision = shown_revision(facts);
    if (revision.isEmpty()) {
        return facts["otp_blank"].toBool() ? Words::tr("no readable firmware")
                                           : Words::tr("no firmware of its own");
    }
    return Words::tr("firmware %1").arg(revision);
}

// Maps the fact "verdict" to words. The listing, the unit's summary and the info text all use it,
// so a unit is judged in the same words everywhere.
QString verdict_text(const QJsonObject& facts) {
    const QString verdict = facts["verdict"].toString();
    const QString desired = facts["desired_revision"].toString();
    // Must stand before the plain needs_upgrade case, which would otherwise match first and hide
    // that the last write was not verified.
    if (verdict == "needs_upgrade" && facts["last_write_unverified"].toBool()) {
        return Words::tr("needs the upgrade to %1 (its last write was not verified)").arg(desired);
    }
    if (verdict == "needs_upgrade") {
        return Words::tr("needs the upgrade to %1").arg(desired);
    }
    if (verdict == "current") {
        return Words::tr("current");
    }
    if (verdict == "other_product") {
        return Words::tr("cannot be upgraded here: another product");
    }
    if (verdict == "blank_otp") {
        return Words::tr("cannot be upgraded here: blank OTP block");
    }
    if (verdict == "busy") {
        return Words::tr("busy: another process drives it");
    }
    // Also catches an absent or unknown verdict.
    return Words::tr("cannot be upgraded here: unreadable");
}

QString product_text(const QJsonObject& facts) {
    // Asked before the name, so a blank unit is described as such even when the facts carry a
    // product_name.
    if (facts["otp_blank"].toBool()) {
        return Words::tr("Unit without product information");
    }
    const QString name = facts["product_name"].toString();
    // The product table's "N/A" is no name to show a person.
    return name.isEmpty() || name == "N/A" ? Words::tr("unknown product") : name;
}

QString listed_text(const QJsonObject& facts) {
    const QString path = facts["path"].toString();
    // Negative widths pad on the right, so the columns of successive units line up: a serial of 10
    // characters gets 4 spaces more. A longer serial is not cut and shifts the rest of its line.
    QString text = QString("%1  %2").arg(facts["serial"].toString(), -14).arg(path, -8);
    // Without product_name the product and revision columns are left out entirely, and the verdict
    // follows the path.
    if (facts.contains("product_name")) {
        text += QString("  %1  %2").arg(product_text(facts), -14).arg(shown_revision(facts), -6);
    }
    return text + "  " + verdict_text(facts);
}

// Puts together several lines: the OTP block, the firmware block, the carried image and the
// verdict. Product name and verdict come from the outer facts, the details of each block from its
// nested object.
QString info_text(const QJsonObject& facts) {
    // A missing nested object reads as an empty one. The OTP block then counts as not blank with
    // an invalid record, and the firmware block as not usable.
    const QJsonObject otp = facts["otp"].toObject();
    const QJsonObject firmware = facts["firmware"].toObject();
    // The unit's line ("Unit ... at USB path ...") stands above, from unit_found.
    QString text = Words::tr("OTP block:") + "\n";
    if (otp["blank"].toBool()) {
        text += Words::tr("  blank (never programmed)") + "\n";
    } else {
        text += Words::tr("  record:   %1")
                    .arg(otp["record_valid"].toBool() ? Words::tr("valid") : Words::tr("invalid")) +
                "\n";
        text += Words::tr("  product:  %1 (type %2)")
                    .arg(product_text(facts))
                    .arg(otp["product_type"].toInt()) +
                "\n";
        text += Words::tr("  reserved: %1").arg(otp["reserved"].toString()) + "\n";
        text += Words::tr("  payload:  %1").arg(otp["payload"].toString()) + "\n";
    }
    text += Words::tr("Firmware information block:") + "\n";
    if (!firmware["valid"].toBool()) {
        text += Words::tr("  none usable for this unit's product") + "\n";
    } else {
        text += Words::tr("  product:  type %1").arg(firmware["product_type"].toInt()) + "\n";
        text += Words::tr("  name:     %1").arg(firmware["name"].toString()) + "\n";
        text += Words::tr("  revision: %1").arg(firmware["revision"].toString()) + "\n";
        // The details are an array of key and value pairs and print in the array's order; a JSON
        // object would sort them by key. The colon joins the key before padding to 16, so "date"
        // becomes "date:" and 11 spaces, and the values align.
        for (const QJsonValue& pair : firmware["details"].toArray()) {
            const QJsonObject detail = pair.toObject();
            text += QString("    %1 %2\n")
                        .arg(detail["key"].toString() + ":", -16)
                        .arg(detail["value"].toString());
        }
    }
    text +=
        Words::tr("Embedded image: %1 firmware %2")
            .arg(facts["desired_product_name"].toString(), facts["desired_revision"].toString()) +
        "\n";
    text += "  SHA-256:  " + facts["desired_sha256"].toString() + "\n";
    // The last line carries no line feed, because report() adds one to every text.
    text += Words::tr("Verdict: %1").arg(verdict_text(facts));
    return text;
}

// dfu-util warns of the missing DFU suffix for every raw image it writes: no fault, and never
// the cause of one (--verbose still shows it).
bool is_suffix_warning(const QString& line) {
    return line.contains("DFU suffix");
}

// Words a busy unit by who holds it. The caller passes the unit's name already worded, since the
// serial may be unknown.
QString busy_text(const QString& unit, const QJsonObject& facts) {
    // JSON numbers are read as doubles, which hold any process number exactly. An absent
    // holder_pid reads as 0.
    const qint64 pid = qint64(facts["holder_pid"].toDouble());
    const QString holder = facts["holder"].toString();
    // Without a process number the holder cannot be pointed at, so its kind is ignored as well.
    if (pid == 0) {
        return Words::tr("%1 is in use by another program (another upgrade, say); wait until "
                         "it has finished")
            .arg(unit);
    }
    QString text;
    if (holder == "window") {
        text = Words::tr("%1 is in use by the upgrade tool's window (process %2); wait until it "
                         "has finished");
    } else if (holder == "cli") {
        text = Words::tr("%1 is in use by another velanto-upgrade-cli (process %2); wait until "
                         "it has finished");
    } else if (holder == "bench") {
        text = Words::tr("%1 is in use by a velanto-upgrade-cli bench (process %2); wait until "
                         "it has finished");
    } else {
        text = Words::tr("%1 is in use by another program (process %2); wait until it has "
                         "finished");
    }
    // All the texts above keep the same placeholders, %1 for the unit and %2 for the process, and
    // are filled here once. A new holder's text must follow that order.
    return text.arg(unit).arg(pid);
}

// What the user does next with a unit the run left unverified or half written.
QString next_step_text(const QJsonObject& facts) {
    // A finished event without next_step matches neither case below and gives an empty text, so
    // report() prints nothing for it.
    const QString step = facts["next_step"].toString();
    if (step == "verify") {
        // The command stands alone on an indented line, ready to be copied, and comes from the
        // facts untranslated.
        return Words::tr("The firmware was written to %1 but not verified. Verify it with:")
                   .arg(unit_name(facts)) +
               "\n  " + facts["verify_command"].toString();
    }
    if (step == "bootloader_then_upgrade") {
        return Words::tr("Repeat the bootloader steps:") + "\n" + bootloader_steps() +
               Words::tr("then run the upgrade again:") + "\n  " +
               facts["upgrade_command"].toString();
    }
    return QString(); // "upgrade": the error says so already
}

// Builds the error in three parts: a sentence chosen by reason, then a stall time and exit code
// where they apply, then dfu-util's own lines. The order of the chain matters: a start_error is
// tested before read_failed and write_failed, so a dfu-util that could not start is told as such
// whatever step wanted it.
QString error_text(const QJsonObject& facts) {
    const QString reason = facts["reason"].toString();
    const QString unit = facts.contains("serial") ? unit_name(facts) : Words::tr("the unit");
    QString text;
    if (reason == "no_unit") {
        text = Words::tr("no unit in bootloader mode is attached");
    } else if (reason == "several_units") {
        QStringList serials;
        for (const QJsonValue& serial : facts["serials"].toArray()) {
            serials << serial.toString();
        }
        // The facts may lack the serials; the message then asks for --serial without a list to
        // choose from.
        text = serials.isEmpty()
                   ? Words::tr("several units are attached; name one with --serial")
                   : Words::tr("several units are attached (serials %1); name one with --serial")
                         .arg(serials.join(", "));
    } else if (reason == "unit_not_found") {
        text = Words::tr("no unit with serial %1 is attached").arg(facts["serial"].toString());
    } else if (reason == "unready_unit") {
        text = Words::tr("the attached unit is not ready (its listing is incomplete or has no "
                         "serial); reconnect it");
    } else if (reason == "access_denied") {
        // The package brings the udev rule; a build from the source tree has its script.
        text = support::install_kind() == support::InstallKind::packaged
                   ? Words::tr("a unit is attached that this user may not open; the tool's udev "
                               "rule is installed: unplug the unit and plug it in again, or log "
                               "out and log in again")
                   : Words::tr("a unit is attached that this user may not open; install the udev "
                               "rule from the source folder (sudo scripts/udev-rule.sh install) "
                               "and reconnect the unit");
    } else if (reason == "unit_busy") {
        text = busy_text(unit, facts);
    } else if (reason == "other_product") {
        text = Words::tr("%1 is another product (%2); this image is for %3")
                   .arg(unit, product_text(facts), facts["desired_product_name"].toString());
    } else if (reason == "blank_otp") {
        text = Words::tr("%1 has a blank OTP block and cannot be upgraded here").arg(unit);
    } else if (reason == "no_product_record") {
        text = Words::tr("%1 holds no usable product record and cannot be upgraded here").arg(unit);
    } else if (facts.contains("start_error")) {
        // dfu-util did not run at all: its exit code would say nothing.
        text = Words::tr("dfu-util cannot start from the tool's temporary folder (%1); the folder "
                         "may not allow programs to run. Set TMPDIR to a folder that does, e.g. "
                         "TMPDIR=$HOME/.cache velanto-upgrade-cli ...")
                   .arg(facts["start_error"].toString());
    } else if (reason == "read_failed" && facts["step"].toString() == "list") {
        // The listing is a read_failed too, but concerns no particular unit. This case has to come
        // before the general one below, which names the unit.
        text = Words::tr("dfu-util could not list the USB devices; reconnect the unit and try "
                         "again (--verbose shows dfu-util's commands)");
    } else if (reason == "read_failed") {
        text = Words::tr("reading %1 failed").arg(unit);
    } else if (reason == "write_failed") {
        const QString phase = facts["phase"].toString();
        // Tested before the phase: a lost unit needs the bootloader steps or similar advice first,
        // so this text does not say to repeat the upgrade at once.
        if (facts["fault"].toString() == "unit_lost") {
            // What to do next follows when the run has finished.
            text = Words::tr("%1 was lost during the write, at %2%; its firmware is not complete")
                       .arg(unit)
                       .arg(facts["percent"].toInt());
        } else if (phase == "erasing") {
            text = Words::tr("writing %1 failed while erasing at %2%; repeat the upgrade")
                       .arg(unit)
                       .arg(facts["percent"].toInt());
        } else if (phase == "writing") {
            text = Words::tr("writing %1 failed while writing at %2%; repeat the upgrade")
                       .arg(unit)
                       .arg(facts["percent"].toInt());
        } else {
            // With no phase known a percentage would mean nothing, so none is given.
            text = Words::tr("writing %1 failed; repeat the upgrade").arg(unit);
        }
    } else if (reason == "unit_changed") {
        text = Words::tr("the attached units changed before the write; nothing was written");
    } else if (reason == "unit_did_not_return") {
        text = Words::tr("%1 did not come back in bootloader mode within %2 s")
                   .arg(unit)
                   .arg(facts["seconds"].toInt());
    } else if (reason == "verify_read_failed") {
        text = Words::tr("reading back the flash of %1 failed").arg(unit);
    } else if (reason == "image_not_proven") {
        const QString path = facts["path"].toString();
        // Any proof other than "missing" is worded as a copy that differs from the carried image.
        const bool missing = facts["proof"].toString() == "missing";
        // The step decides what the user is assured of: before a write, that nothing was written;
        // otherwise, that nothing was compared.
        if (facts["step"].toString() == "write") {
            text = missing ? Words::tr("the working copy of the firmware image, %1, is missing; "
                                       "nothing was written to %2; run the program again")
                           : Words::tr("the working copy of the firmware image, %1, is not the "
                                       "image this program carries; nothing was written to %2; "
                                       "run the program again");
        } else {
            text = missing ? Words::tr("the working copy of the firmware image, %1, is missing; "
                                       "nothing was compared with the flash of %2; run the "
                                       "program again")
                           : Words::tr("the working copy of the firmware image, %1, is not the "
                                       "image this program carries; nothing was compared with "
                                       "the flash of %2; run the program again");
        }
        // Both values are filled in by one call, so a "%2" inside the path is not mistaken for the
        // unit's placeholder. All four texts use %1 for the path and %2 for the unit.
        text = text.arg(path, unit);
    } else if (reason == "tool_not_proven") {
        text = Words::tr("the working copy of dfu-util or its libusb is missing or not the one "
                         "this program carries; dfu-util was not started. Run the program again");
    } else if (reason == "setup_failed") {
        text =
            Words::tr("cannot prepare the working directory: %1").arg(facts["detail"].toString());
    } else if (reason == "disk_full") {
        text = Words::tr("the disk of the temporary folder %1 is full (the unit is not at fault); "
                         "free space there, or run again with TMPDIR set to a folder with room")
                   .arg(facts["folder"].toString());
    } else if (reason == "file_unwritable") {
        text = Words::tr("the working files cannot be written in the temporary folder %1 (the "
                         "unit is not at fault); run again with TMPDIR set to a folder you may "
                         "write")
                   .arg(facts["folder"].toString());
    } else if (reason == "working_files_missing") {
        text = Words::tr("the working files in the temporary folder %1 were deleted while the "
                         "program ran; nothing was written; run it again")
                   .arg(facts["folder"].toString());
    } else if (reason == "interrupted") {
        text = Words::tr("stopped by signal %1").arg(facts["signal"].toInt());
    } else {
        // A reason without wording here still shows its plain name instead of an empty message.
        text = reason;
    }
    // Added to whichever sentence was chosen above. Dividing by 1000.0 keeps fractions: 1500 ms
    // reads as 1.5 s, where integer division would give 1.
    if (facts.contains("no_progress_ms")) {
        text += Words::tr(": dfu-util made no progress for %1 s and was stopped")
                    .arg(facts["no_progress_ms"].toInt() / 1000.0);
    }
    // A run that ended well, or one that never started, has no exit code worth telling.
    const int exit_code = facts["exit_code"].toInt();
    // With an exit code of 74 the sentence gains " (dfu-util exit code 74)".
    if (facts.contains("exit_code") && exit_code != 0 && !facts.contains("start_error")) {
        text += Words::tr(" (dfu-util exit code %1)").arg(exit_code);
    }

    // Trimming drops the final line feed, which would otherwise produce an empty "dfu-util: " line
    // in the loop below.
    const QString standard_error = facts["stderr"].toString().trimmed();
    if (!standard_error.isEmpty()) {
        // dfu-util names itself at the start of most of its lines.
        const QString prefix = "dfu-util: ";
        for (QString line : standard_error.split('\n')) {
            if (is_suffix_warning(line)) {
                continue;
            }
            // The prefix is removed where present and then added to every line, so each carries it
            // exactly once whether or not dfu-util wrote it.
            if (line.startsWith(prefix)) {
                line.remove(0, prefix.size());
            }
            text += "\n  " + prefix + line;
        }
    }
    // The program's name is put in front untranslated, as in the messages of the history command,
    // so that scripts and logs can match it.
    return "velanto-upgrade-cli: " + text;
}

QString phase_text(const QString& phase) {
    if (phase == "erasing") {
        return Words::tr("Erasing");
    }
    if (phase == "writing") {
        return Words::tr("Writing");
    }
    // Any phase other than erasing and writing is shown as reading, including an absent one.
    return Words::tr("Reading");
}

} // namespace

QString PlainReporter::progress_bar(const QJsonObject& facts) {
    // Keeps the fill between 0 and bar_width; a percentage outside the range would give a negative
    // count of characters below.
    const int percent = qBound(0, facts["percent"].toInt(), 100);
    // Integer division rounds down: 50 percent fills 15 characters and 99 percent fills 29, so the
    // bar is full only at 100.
    const int filled = percent * bar_width / 100;
    // The phase is padded to 8 characters and the number to 3, so within a phase the line keeps
    // its length and each redraw covers the one before. The last % is literal, as no digit follows
    // it.
    return QString("%1 [%2%3] %4%")
        .arg(phase_text(facts["phase"].toString()), -8)
        .arg(QString(filled, '#'), QString(bar_width - filled, ' '))
        .arg(percent, 3);
}

// Gives the text of one event without its final line feed. Empty means that there is nothing to
// print, which report() relies on.
QString PlainReporter::text(const Event& event) const {
    const QJsonObject& facts = event.facts;
    switch (event.kind) {
    case EventKind::unit_listed:
        return listed_text(facts);
    case EventKind::unit_found:
        return Words::tr("Unit %1 at USB path %2")
            .arg(facts["serial"].toString(), facts["path"].toString());
    case EventKind::unit_read:
        return Words::tr("%1, %2: %3")
            .arg(product_text(facts), revision_or_none(facts), verdict_text(facts));
    case EventKind::unit_info:
        return info_text(facts);
    case EventKind::write_started:
        return Words::tr("Writing firmware %1 to %2; do not disconnect it.")
            .arg(facts["desired_revision"].toString(), unit_name(facts));
    case EventKind::stop_pending:
        return Words::tr("Signal %1: the write goes on and the run stops when it has ended.")
            .arg(facts["signal"].toInt());
    case EventKind::written:
        // The default of true makes an absent fact count as confirmed; only an explicit false
        // brings the longer explanation.
        if (!facts["leave_confirmed"].toBool(true)) {
            return Words::tr("Firmware written. dfu-util's exit code %1 comes from the leave "
                             "request alone, which the unit did not confirm as it restarted; the "
                             "verification decides.")
                .arg(facts["exit_code"].toInt());
        }
        return Words::tr("Firmware written.");
    case EventKind::rewrite:
        return Words::tr("Unit %1 reports firmware %2 but its flash differs (a write cut short "
                         "leaves it so): writing it once more.")
            .arg(facts["serial"].toString(), facts["desired_revision"].toString());
    case EventKind::waiting: {
        QString text;
        // The steps to do by hand are shown only on a terminal. Elsewhere the waiting line stands
        // alone.
        if (terminal_) {
            text = Words::tr("The unit restarts. If it does not come back in bootloader mode by "
                             "itself,\nrepeat the bootloader steps:\n") +
                   bootloader_steps();
        }
        return text + Words::tr("Waiting up to %1 s for %2 to return.")
                          .arg(facts["seconds"].toInt())
                          .arg(unit_name(facts));
    }
    case EventKind::unit_returned:
        return Words::tr("Unit %1 is back in bootloader mode.").arg(facts["serial"].toString());
    case EventKind::verify_started:
        return Words::tr("Verifying %1 against firmware %2.")
            .arg(unit_name(facts), facts["desired_revision"].toString());
    case EventKind::verified:
        // Only "equal" counts as verified; any other result, or none, is told as a failure.
        if (facts["result"].toString() == "equal") {
            return Words::tr("Verified: %1 holds exactly firmware %2.")
                .arg(unit_name(facts), facts["desired_revision"].toString());
        }
        return Words::tr("Verification failed: the flash of %1 differs from firmware %2.")
            .arg(unit_name(facts), facts["desired_revision"].toString());
    case EventKind::error:
        return error_text(facts);
    case EventKind::finished:
        return next_step_text(facts);
    case EventKind::progress:
    case EventKind::recorded:
    case EventKind::record_failed: // told on standard error by the recorder itself
        return QString();
    }
    // Reached only by a value outside the enumerators, since every kind above returns.
    return QString();
}

void PlainReporter::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // The progress bar has no line feed, so a buffered stream could hold it back. Flushing also
    // keeps the lines of out_ and err_ in the order they were reported when both go to one
    // terminal.
    std::fflush(stream);
}

void PlainReporter::end_progress_line() {
    // Does nothing when no bar is open, so callers need not check first.
    if (progress_open_) {
        write(out_, "\n");
        progress_open_ = false;
    }
}

void PlainReporter::draw_progress(const QJsonObject& facts) {
    const QString phase = facts["phase"].toString();
    // A new phase starts its own line, which leaves the last bar of the phase before it on the
    // screen.
    if (progress_open_ && phase != progress_phase_) {
        end_progress_line();
    }
    // The carriage return goes back to the start of the line without leaving it, so the new bar
    // overwrites the old.
    write(out_, "\r" + progress_bar(facts));
    // Tells the next ordinary line that the cursor still stands on the bar's line; without it that
    // text would run on from the bar.
    progress_open_ = true;
    progress_phase_ = phase;
}

void PlainReporter::report(const Event& event) {
    if (event.kind == EventKind::progress) {
        // Outside a terminal progress is dropped, because the carriage returns would pile every
        // bar up in a log or pipe.
        if (terminal_) {
            draw_progress(event.facts);
        }
        return;
    }
    const QString line = text(event);
    // Returning before the bar is closed lets an event without text pass during a transfer without
    // breaking the bar's line.
    if (line.isEmpty()) {
        return;
    }
    // Must come before the write below. The line feed goes to out_, where the bar was drawn, even
    // when the text itself goes to err_.
    end_progress_line();
    // The next step of a run that failed belongs with its error.
    const bool failure = event.kind == EventKind::error || event.kind == EventKind::finished;
    write(failure ? err_ : out_, line + "\n");
}

} // namespace cli
