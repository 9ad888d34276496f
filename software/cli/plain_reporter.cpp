#include "plain_reporter.h"

#include <QJsonArray>

namespace cli {

namespace {

constexpr int bar_width = 30;

// The steps that start a unit's bootloader, as the window shows them.
const char* const bootloader_steps = "  1. Disconnect power cable\n"
                                     "  2. Wait for 2 minutes\n"
                                     "  3. Press left \"MODEL\" button while connecting power "
                                     "cable\n"
                                     "  4. Connect USB cable\n";

QString unit_name(const QJsonObject& facts) {
    return "unit " + facts["serial"].toString();
}

QString revision_or_none(const QJsonObject& facts) {
    const QString revision = facts["firmware_revision"].toString();
    return revision.isEmpty() ? QString("no firmware of its own") : "firmware " + revision;
}

QString verdict_text(const QJsonObject& facts) {
    const QString verdict = facts["verdict"].toString();
    const QString desired = facts["desired_revision"].toString();
    if (verdict == "needs_upgrade") {
        return "needs the upgrade to " + desired;
    }
    if (verdict == "current") {
        return "current";
    }
    if (verdict == "other_product") {
        return "cannot be upgraded here: another product";
    }
    if (verdict == "blank_otp") {
        return "cannot be upgraded here: blank OTP block";
    }
    if (verdict == "busy") {
        return "busy: another process drives it";
    }
    return "cannot be upgraded here: unreadable";
}

QString product_text(const QJsonObject& facts) {
    const QString name = facts["product_name"].toString();
    return name.isEmpty() ? QString("unknown product") : name;
}

QString listed_text(const QJsonObject& facts) {
    const QString path = facts["path"].toString();
    QString text = QString("%1  %2").arg(facts["serial"].toString(), -14).arg(path, -8);
    if (facts.contains("product_name")) {
        text += QString("  %1  %2")
                    .arg(product_text(facts), -14)
                    .arg(facts["firmware_revision"].toString(), -6);
    }
    return text + "  " + verdict_text(facts);
}

QString info_text(const QJsonObject& facts) {
    const QJsonObject otp = facts["otp"].toObject();
    const QJsonObject firmware = facts["firmware"].toObject();
    QString text = QString("Unit %1 at USB path %2\n")
                       .arg(facts["serial"].toString(), facts["path"].toString());
    text += "OTP block:\n";
    if (otp["blank"].toBool()) {
        text += "  blank (never programmed)\n";
    } else {
        text += QString("  record:   %1\n").arg(otp["record_valid"].toBool() ? "valid" : "invalid");
        text += QString("  product:  %1 (type %2)\n")
                    .arg(product_text(facts))
                    .arg(otp["product_type"].toInt());
        text += "  reserved: " + otp["reserved"].toString() + "\n";
        text += "  payload:  " + otp["payload"].toString() + "\n";
    }
    text += "Firmware information block:\n";
    if (!firmware["valid"].toBool()) {
        text += "  none usable for this unit's product\n";
    } else {
        text += QString("  product:  type %1\n").arg(firmware["product_type"].toInt());
        text += "  name:     " + firmware["name"].toString() + "\n";
        text += "  revision: " + firmware["revision"].toString() + "\n";
        for (const QJsonValue& pair : firmware["details"].toArray()) {
            const QJsonObject detail = pair.toObject();
            text += QString("    %1 %2\n")
                        .arg(detail["key"].toString() + ":", -16)
                        .arg(detail["value"].toString());
        }
    }
    text +=
        QString("Embedded image: %1 firmware %2\n")
            .arg(facts["desired_product_name"].toString(), facts["desired_revision"].toString());
    text += "  SHA-256:  " + facts["desired_sha256"].toString() + "\n";
    text += "Verdict: " + verdict_text(facts);
    return text;
}

QString error_text(const QJsonObject& facts) {
    const QString reason = facts["reason"].toString();
    const QString unit = facts.contains("serial") ? unit_name(facts) : QString("the unit");
    QString text;
    if (reason == "no_unit") {
        text = "no unit in bootloader mode is attached";
    } else if (reason == "several_units") {
        QStringList serials;
        for (const QJsonValue& serial : facts["serials"].toArray()) {
            serials << serial.toString();
        }
        text = "several units are attached";
        if (!serials.isEmpty()) {
            text += " (serials " + serials.join(", ") + ")";
        }
        text += "; name one with --serial";
    } else if (reason == "unit_not_found") {
        text = "no unit with serial " + facts["serial"].toString() + " is attached";
    } else if (reason == "unready_unit") {
        text = "the attached unit is not ready (its listing is incomplete or has no serial); "
               "reconnect it";
    } else if (reason == "access_denied") {
        text = "a unit is attached that this user may not open; install the udev rule "
               "(see the manual page) and reconnect the unit";
    } else if (reason == "unit_busy") {
        text = unit + " is in use by another program (another upgrade, say); wait until it has "
                      "finished";
    } else if (reason == "other_product") {
        text = unit + " is another product (" + product_text(facts) + "); this image is for " +
               facts["desired_product_name"].toString();
    } else if (reason == "blank_otp") {
        text = unit + " has a blank OTP block and cannot be upgraded here";
    } else if (reason == "no_product_record") {
        text = unit + " holds no usable product record and cannot be upgraded here";
    } else if (facts.contains("start_error")) {
        // dfu-util did not run at all: its exit code would say nothing.
        text = "dfu-util cannot start from the tool's temporary folder (" +
               facts["start_error"].toString() +
               "); the folder may not allow programs to run. Set TMPDIR to a folder that "
               "does, e.g. TMPDIR=$HOME/.cache velanto-upgrade-cli ...";
    } else if (reason == "read_failed" && facts["step"].toString() == "list") {
        text = "dfu-util could not list the USB devices; reconnect the unit and try again "
               "(--verbose shows dfu-util's commands)";
    } else if (reason == "read_failed") {
        text = "reading " + unit + " failed";
    } else if (reason == "write_failed") {
        text = "writing " + unit + " failed";
        const QString phase = facts["phase"].toString();
        if (phase == "erasing" || phase == "writing") {
            text += QString(" while %1 at %2%").arg(phase).arg(facts["percent"].toInt());
        }
        text += "; repeat the upgrade";
    } else if (reason == "unit_changed") {
        text = "the attached units changed before the write; nothing was written";
    } else if (reason == "unit_did_not_return") {
        text = QString("%1 did not come back in bootloader mode within %2 s")
                   .arg(unit)
                   .arg(facts["seconds"].toInt());
    } else if (reason == "verify_read_failed") {
        text = "reading back the flash of " + unit + " failed";
    } else if (reason == "image_not_proven") {
        text = "the working copy of the firmware image, " + facts["path"].toString() + ", is " +
               (facts["proof"].toString() == "missing" ? "missing"
                                                       : "not the image this program carries") +
               (facts["step"].toString() == "write" ? "; nothing was written to "
                                                    : "; nothing was compared with the flash of ") +
               unit + "; run the program again";
    } else if (reason == "tool_not_proven") {
        text = "the working copy of dfu-util or its libusb is missing or not the one this "
               "program carries; dfu-util was not started. Run the program again";
    } else if (reason == "setup_failed") {
        text = "cannot prepare the working directory: " + facts["detail"].toString();
    } else if (reason == "disk_full") {
        text = "the disk of the temporary folder " + facts["folder"].toString() +
               " is full (the unit is not at fault); free space there, or run again with "
               "TMPDIR set to a folder with room";
    } else if (reason == "file_unwritable") {
        text = "the working files cannot be written in the temporary folder " +
               facts["folder"].toString() +
               " (the unit is not at fault); run again with TMPDIR set to a folder you may write";
    } else if (reason == "working_files_missing") {
        text = "the working files in the temporary folder " + facts["folder"].toString() +
               " were deleted while the program ran; nothing was written; run it again";
    } else if (reason == "interrupted") {
        text = QString("stopped by signal %1").arg(facts["signal"].toInt());
    } else {
        text = reason;
    }
    if (facts.contains("no_progress_ms")) {
        text += QString(": dfu-util made no progress for %1 s and was stopped")
                    .arg(facts["no_progress_ms"].toInt() / 1000.0);
    }
    // A run that ended well, or one that never started, has no exit code worth telling.
    const int exit_code = facts["exit_code"].toInt();
    if (facts.contains("exit_code") && exit_code != 0 && !facts.contains("start_error")) {
        text += QString(" (dfu-util exit code %1)").arg(exit_code);
    }

    const QString standard_error = facts["stderr"].toString().trimmed();
    if (!standard_error.isEmpty()) {
        // dfu-util names itself at the start of most of its lines.
        const QString prefix = "dfu-util: ";
        for (QString line : standard_error.split('\n')) {
            if (line.startsWith(prefix)) {
                line.remove(0, prefix.size());
            }
            text += "\n  " + prefix + line;
        }
    }
    return "velanto-upgrade-cli: " + text;
}

QString phase_text(const QString& phase) {
    if (phase == "erasing") {
        return "Erasing";
    }
    if (phase == "writing") {
        return "Writing";
    }
    return "Reading";
}

} // namespace

QString PlainReporter::progress_bar(const QJsonObject& facts) {
    const int percent = qBound(0, facts["percent"].toInt(), 100);
    const int filled = percent * bar_width / 100;
    return QString("%1 [%2%3] %4%")
        .arg(phase_text(facts["phase"].toString()), -8)
        .arg(QString(filled, '#'), QString(bar_width - filled, ' '))
        .arg(percent, 3);
}

QString PlainReporter::text(const Event& event) const {
    const QJsonObject& facts = event.facts;
    switch (event.kind) {
    case EventKind::unit_listed:
        return listed_text(facts);
    case EventKind::unit_found:
        return QString("Unit %1 at USB path %2")
            .arg(facts["serial"].toString(), facts["path"].toString());
    case EventKind::unit_read:
        return QString("%1, %2: %3")
            .arg(product_text(facts), revision_or_none(facts), verdict_text(facts));
    case EventKind::unit_info:
        return info_text(facts);
    case EventKind::write_started:
        return QString("Writing firmware %1 to %2; do not disconnect it.")
            .arg(facts["desired_revision"].toString(), unit_name(facts));
    case EventKind::stop_pending:
        return QString("Signal %1: the write goes on and the run stops when it has ended.")
            .arg(facts["signal"].toInt());
    case EventKind::written:
        if (!facts["leave_confirmed"].toBool(true)) {
            return QString("Firmware written. dfu-util's exit code %1 comes from the leave "
                           "request alone, which the unit did not confirm as it restarted; the "
                           "verification decides.")
                .arg(facts["exit_code"].toInt());
        }
        return "Firmware written.";
    case EventKind::rewrite:
        return QString("Unit %1 reports firmware %2 but its flash differs (a write cut short "
                       "leaves it so): writing it once more.")
            .arg(facts["serial"].toString(), facts["desired_revision"].toString());
    case EventKind::waiting: {
        QString text;
        if (terminal_) {
            text = "The unit restarts. If it does not come back in bootloader mode by itself,\n"
                   "repeat the bootloader steps:\n" +
                   QString(bootloader_steps);
        }
        return text + QString("Waiting up to %1 s for %2 to return.")
                          .arg(facts["seconds"].toInt())
                          .arg(unit_name(facts));
    }
    case EventKind::unit_returned:
        return QString("Unit %1 is back in bootloader mode.").arg(facts["serial"].toString());
    case EventKind::verify_started:
        return QString("Verifying %1 against firmware %2.")
            .arg(unit_name(facts), facts["desired_revision"].toString());
    case EventKind::verified:
        if (facts["result"].toString() == "equal") {
            return QString("Verified: %1 holds exactly firmware %2.")
                .arg(unit_name(facts), facts["desired_revision"].toString());
        }
        return QString("Verification failed: the flash of %1 differs from firmware %2.")
            .arg(unit_name(facts), facts["desired_revision"].toString());
    case EventKind::error:
        return error_text(facts);
    case EventKind::progress:
    case EventKind::finished:
        return QString();
    }
    return QString();
}

void PlainReporter::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void PlainReporter::end_progress_line() {
    if (progress_open_) {
        write(out_, "\n");
        progress_open_ = false;
    }
}

void PlainReporter::draw_progress(const QJsonObject& facts) {
    const QString phase = facts["phase"].toString();
    if (progress_open_ && phase != progress_phase_) {
        end_progress_line();
    }
    write(out_, "\r" + progress_bar(facts));
    progress_open_ = true;
    progress_phase_ = phase;
}

void PlainReporter::report(const Event& event) {
    if (event.kind == EventKind::progress) {
        if (terminal_) {
            draw_progress(event.facts);
        }
        return;
    }
    const QString line = text(event);
    if (line.isEmpty()) {
        return;
    }
    end_progress_line();
    write(event.kind == EventKind::error ? err_ : out_, line + "\n");
}

} // namespace cli
