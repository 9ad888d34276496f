#include "sequence.h"

#include "attempt_names.h"
#include "fault_reasons.h"
#include "interruption.h"
#include "progress_parser.h"
#include "run_fault.h"
#include "scan.h"
#include "transfer_outcome.h"
#include "unit_facts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <memory>

namespace cli {

namespace {

// The process that holds a unit's lock, and who it is where it said so.
QJsonObject holder_facts(const upgrade::UnitLocker& locker) {
    QJsonObject facts{{"holder_pid", locker.holder_pid()}};
    const QString kind = locker.holder_kind();
    if (!kind.isEmpty()) {
        facts.insert("holder", kind);
    }
    return facts;
}

QString phase_name(DFU::TransferPhase phase) {
    switch (phase) {
    case DFU::TransferPhase::erasing:
        return "erasing";
    case DFU::TransferPhase::writing:
        return "writing";
    case DFU::TransferPhase::reading:
        return "reading";
    case DFU::TransferPhase::none:
        break;
    }
    return "none";
}

// A word as a POSIX shell reads it back: quoted unless it is plain.
QString shell_word(const QString& word) {
    static const QRegularExpression plain("^[A-Za-z0-9._+-]+$");
    if (plain.match(word).hasMatch()) {
        return word;
    }
    return "'" + QString(word).replace("'", "'\\''") + "'";
}

// The command that runs this subcommand on this unit alone.
QString command_for(const QString& subcommand, const QString& serial) {
    return "velanto-upgrade-cli " + subcommand + " --serial " + shell_word(serial);
}

ErrorReason refusal_of(upgrade::UnitVerdict verdict) {
    switch (verdict) {
    case upgrade::UnitVerdict::other_product:
        return ErrorReason::other_product;
    case upgrade::UnitVerdict::blank_otp:
        return ErrorReason::blank_otp;
    default:
        return ErrorReason::no_product_record;
    }
}

upgrade::Outcome outcome_of(ErrorReason reason, const QString& step) {
    using upgrade::Outcome;
    switch (reason) {
    case ErrorReason::no_unit:
    case ErrorReason::several_units:
    case ErrorReason::unit_not_found:
    case ErrorReason::unready_unit:
    case ErrorReason::access_denied:
        return Outcome::none; // no unit to make an attempt at
    case ErrorReason::unit_busy:
        return Outcome::busy;
    case ErrorReason::other_product:
    case ErrorReason::blank_otp:
    case ErrorReason::no_product_record:
        return Outcome::refused;
    case ErrorReason::write_failed:
        return Outcome::write_failed;
    case ErrorReason::unit_changed:
        return Outcome::unit_left;
    case ErrorReason::unit_did_not_return:
        return Outcome::did_not_return;
    case ErrorReason::interrupted:
        return Outcome::stopped;
    case ErrorReason::read_failed:
    case ErrorReason::verify_read_failed:
        return Outcome::read_failed;
    default:
        // The computer's faults: of the write when they stopped it, else of a read.
        return step == "write" ? Outcome::write_failed : Outcome::read_failed;
    }
}

} // namespace

int Sequence::run() {
    serial_ = options_.serial;
    const bool attempts =
        options_.subcommand == Subcommand::upgrade || options_.subcommand == Subcommand::verify;
    if (attempts) {
        attempt_ = upgrade::begin_attempt(setup_.origin, setup_.desired);
        attempt_.serial = options_.serial;
    }
    const int status = options_.subcommand == Subcommand::list ? list() : drive_one_unit();
    if (attempts && !attempt_.serial.isEmpty() && last_verify_matched_) {
        if (*last_verify_matched_) {
            upgrade::finish_attempt(&attempt_, attempt_.written() ? upgrade::Outcome::verified
                                                                  : upgrade::Outcome::current);
        } else {
            upgrade::finish_attempt(&attempt_, upgrade::Outcome::differs);
        }
    }
    // An attempt is at a unit found, or at one named that was busy.
    const bool attempted = attempts && (began_ || attempt_.finished());
    if (attempted && !attempt_.finished()) {
        upgrade::finish_attempt(&attempt_, interruption_signal() != 0
                                               ? upgrade::Outcome::stopped
                                               : upgrade::Outcome::read_failed);
    }
    if (attempted && setup_.observer) {
        setup_.observer->attempt_ended(attempt_);
    }
    // Records of several runs are joined by the unit they drove.
    QJsonObject facts{{"exit_status", status}};
    if (!serial_.isEmpty()) {
        facts.insert("serial", serial_);
    }
    if (attempted) {
        facts.insert("attempt_id", attempt_.attempt_id);
    }
    facts = merged(facts, next_step());
    report(EventKind::finished, facts);
    return status;
}

void Sequence::report(EventKind kind, const QJsonObject& facts) {
    reporter_.report({kind, facts});
}

upgrade::UnitJudgment Sequence::judge(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info) {
    // Once this run has written the unit, its own write is the last one: what the record
    // remembers of earlier ones no longer counts.
    const upgrade::UnitMemory memory = setup_.memory && !write_began_
                                           ? setup_.memory->memory_of(unit.serial)
                                           : upgrade::UnitMemory();
    return upgrade::judge_unit(info, setup_.desired, memory);
}

QJsonObject Sequence::next_step() const {
    if (!attempt_.write || serial_.isEmpty()) {
        return {};
    }
    if (attempt_.written()) {
        // A comparison since the write has told its own result.
        if (last_verify_matched_) {
            return {};
        }
        return {{"next_step", "verify"}, {"verify_command", command_for("verify", serial_)}};
    }
    // Half written: a unit that left the bus midway starts its bootloader again only by hand.
    const bool lost = attempt_.fault == DFU::RunFault::unit_lost;
    return {{"next_step", lost ? "bootloader_then_upgrade" : "upgrade"},
            {"upgrade_command", command_for("upgrade", serial_)}};
}

int Sequence::fail(ErrorReason reason, int status, const QJsonObject& facts) {
    report(EventKind::error, merged(facts, {{"reason", reason_name(reason)}}));
    // An attempt is at a unit: a run that found none made none.
    if (!attempt_.attempt_id.isEmpty() && !attempt_.serial.isEmpty()) {
        upgrade::finish_attempt(&attempt_, outcome_of(reason, facts["step"].toString()));
    }
    return status;
}

int Sequence::fail_run(ErrorReason units_reason, const DFU::CommandResult& run,
                       const QJsonObject& facts) {
    const ErrorReason reason =
        computers_or_other_programs_reason(DFU::classify_run_fault(run)).value_or(units_reason);
    QJsonObject all = merged(facts, run_facts(run));
    if (names_temporary_folder(reason)) {
        all.insert("folder", QDir::tempPath());
    }
    return fail(reason, exit_status_for(reason), all);
}

int Sequence::image_not_proven(const DFU::DeviceItem& unit, Files::Proof proof,
                               const QString& step) {
    return fail(ErrorReason::image_not_proven, transfer_failed,
                merged(unit_facts(unit), {{"path", setup_.desired_image_path},
                                          {"proof", Files::proof_name(proof)},
                                          {"step", step}}));
}

int Sequence::stop_signal() const {
    return setup_.finish_after_write && write_began_ ? 0 : interruption_signal();
}

int Sequence::stop_if_interrupted() {
    const int signal_number = stop_signal();
    if (signal_number == 0) {
        return done;
    }
    return fail(ErrorReason::interrupted, interrupted_base + signal_number,
                {{"signal", signal_number}});
}

DFU::RunOptions Sequence::transfer_options(bool stoppable) {
    // The parser lives as long as the run that feeds it; percentages are reported once.
    auto parser = std::make_shared<DFU::ProgressParser>();
    auto last = std::make_shared<DFU::TransferProgress>();
    auto told = std::make_shared<bool>(false);
    DFU::RunOptions options;
    options.on_output = [this, parser, last, told, stoppable](const QByteArray& bytes) {
        // A write is not stopped; whoever sent the signal learns that it was heard.
        if (!stoppable && !*told && interruption_signal() != 0) {
            *told = true;
            report(EventKind::stop_pending, {{"signal", interruption_signal()}});
        }
        for (const DFU::TransferProgress& update : parser->feed(bytes)) {
            if (update == *last) {
                continue;
            }
            *last = update;
            attempt_.phase = update.phase;
            attempt_.percent = update.percent;
            report(EventKind::progress,
                   {{"phase", phase_name(update.phase)}, {"percent", update.percent}});
        }
    };
    if (stoppable) {
        options.stop_requested = [this] { return stop_signal() != 0; };
    }
    return options;
}

Sequence::Reading Sequence::read(const DFU::DeviceItem& unit, EventKind kind) {
    Reading reading;
    DFU::RunOptions options;
    options.stop_requested = [this] { return stop_signal() != 0; };
    const DFU::CommandResult result = DFU::read_device_info(unit, &reading.info, options);
    if (result.exit_code != 0) {
        // A read that a signal stopped is reported as the interruption, by the caller.
        if (stop_signal() == 0) {
            reading.failure_status = fail_run(ErrorReason::read_failed, result, unit_facts(unit));
        }
        return reading;
    }
    reading.ok = true;
    reading.judgment = judge(unit, reading.info);
    if (!attempt_.attempt_id.isEmpty()) {
        upgrade::note_unit(&attempt_, unit, reading.info, reading.judgment);
    }
    report(kind, kind == EventKind::unit_info
                     ? full_reading_facts(unit, reading.info, setup_.desired, reading.judgment)
                     : reading_facts(unit, reading.info, setup_.desired, reading.judgment));
    return reading;
}

int Sequence::list() {
    const DFU::CommandResult listed = DFU::run_command(DFU::list);
    const DFU::ScanResult scan = DFU::scan_of_list_result(listed);
    if (scan.issue == DFU::ListingIssue::access_denied ||
        scan.issue == DFU::ListingIssue::tool_not_proven) {
        const ErrorReason reason = reason_for(scan.issue, false);
        return fail(reason, exit_status_for(reason), run_facts(listed));
    }
    if (scan.issue == DFU::ListingIssue::list_failed ||
        scan.issue == DFU::ListingIssue::tool_cannot_run ||
        scan.issue == DFU::ListingIssue::working_files_missing) {
        return fail_run(ErrorReason::read_failed, listed, {{"step", "list"}});
    }
    if (scan.devices.empty()) {
        // Nothing listed, or only a unit without a usable serial.
        const ErrorReason reason = reason_for(scan.issue, false);
        return fail(reason, exit_status_for(reason));
    }
    for (const DFU::DeviceItem& unit : scan.devices) {
        upgrade::UnitLocker lock(setup_.origin);
        if (lock.take(unit.serial) == upgrade::UnitLocker::Claim::busy) {
            const upgrade::UnitJudgment busy = upgrade::judge_locked_unit();
            report(EventKind::unit_listed,
                   merged(merged(unit_facts(unit), holder_facts(lock)),
                          {{"verdict", upgrade::verdict_name(busy.verdict)}}));
            continue;
        }
        DFU::DeviceInfo info;
        DFU::RunOptions options;
        options.stop_requested = [this] { return stop_signal() != 0; };
        const DFU::CommandResult result = DFU::read_device_info(unit, &info, options);
        if (const int stopped = stop_if_interrupted()) {
            return stopped;
        }
        if (result.exit_code != 0) {
            // A unit that another program has claimed is busy, not unreadable.
            const upgrade::UnitJudgment failed =
                upgrade::judge_failed_read(DFU::classify_run_fault(result));
            report(EventKind::unit_listed,
                   merged(unit_facts(unit),
                          merged(run_facts(result),
                                 {{"verdict", upgrade::verdict_name(failed.verdict)}})));
            continue;
        }
        report(EventKind::unit_listed,
               reading_facts(unit, info, setup_.desired, judge(unit, info)));
    }
    return done;
}

int Sequence::drive_one_unit() {
    // Held until the process ends, so no other process reads or writes the unit meanwhile.
    // A named unit is locked before it is looked for: a second process on that serial
    // refuses even while the first one waits for the unit to come back.
    const auto take_lock = [&](const QString& serial) {
        return locker_.take(serial) == upgrade::UnitLocker::Claim::held;
    };
    const auto busy = [&](const QString& serial) {
        serial_ = serial; // the finished event names the unit refused
        if (!locker_.keeps(serial)) {
            return fail(ErrorReason::unit_busy, no_unit,
                        merged({{"serial", serial}}, holder_facts(locker_)));
        }
        return fail(ErrorReason::setup_failed, transfer_failed,
                    {{"serial", serial}, {"detail", "cannot make the lock " + locker_.path()}});
    };
    if (!options_.serial.isEmpty() && !take_lock(options_.serial)) {
        return busy(options_.serial);
    }

    const upgrade::Selection selection = upgrade::select_unit(options_.serial);
    if (!selection.unit) {
        QJsonObject facts = run_facts(selection.listing);
        if (!options_.serial.isEmpty()) {
            facts.insert("serial", options_.serial);
        }
        const ErrorReason reason = reason_for(selection.issue, !options_.serial.isEmpty());
        if (names_temporary_folder(reason)) {
            facts.insert("folder", QDir::tempPath());
        }
        if (reason == ErrorReason::read_failed) {
            facts.insert("step", "list"); // the listing failed, before any unit was read
        }
        if (reason == ErrorReason::several_units) {
            QJsonArray serials;
            for (const DFU::DeviceItem& listed : selection.listed) {
                serials.append(listed.serial);
            }
            facts.insert("serials", serials);
        }
        return fail(reason, exit_status_for(reason), facts);
    }
    const DFU::DeviceItem unit = *selection.unit;
    attempt_.serial = unit.serial;
    attempt_.usb_path = unit.path;
    if (options_.serial.isEmpty() && !take_lock(unit.serial)) {
        return busy(unit.serial);
    }
    serial_ = unit.serial;
    report(EventKind::unit_found, unit_facts(unit));
    began_ = !attempt_.attempt_id.isEmpty();
    if (began_ && setup_.observer) {
        setup_.observer->attempt_begun(attempt_);
    }

    const EventKind kind =
        options_.subcommand == Subcommand::info ? EventKind::unit_info : EventKind::unit_read;
    const Reading reading = read(unit, kind);
    if (!reading.ok) {
        return stop_signal() != 0 ? stop_if_interrupted() : reading.failure_status;
    }
    switch (options_.subcommand) {
    case Subcommand::info:
        return done;
    case Subcommand::verify:
        if (const int refused = refuse_unless_upgradable(unit, reading)) {
            return refused;
        }
        return verify(unit);
    case Subcommand::upgrade:
        return upgrade(unit, reading);
    case Subcommand::list:
        break;
    }
    return done;
}

int Sequence::refuse_unless_upgradable(const DFU::DeviceItem& unit, const Reading& reading) {
    // What may be written may be compared, and the other way round.
    if (reading.judgment.may_write && reading.judgment.may_verify) {
        return done;
    }
    return fail(refusal_of(reading.judgment.verdict), not_upgradable,
                reading_facts(unit, reading.info, setup_.desired, reading.judgment));
}

int Sequence::upgrade(const DFU::DeviceItem& unit, const Reading& reading) {
    if (const int refused = refuse_unless_upgradable(unit, reading)) {
        return refused;
    }
    if (reading.judgment.verdict == upgrade::UnitVerdict::current && !options_.force) {
        bool differs = false;
        const int verified = verify(unit, &differs);
        if (!differs) {
            return verified;
        }
        // The unit reports the desired revision but does not hold the image: a write cut short
        // after its first block, which carries the information block. upgrade makes the unit
        // hold the image, as the window offers: one more write, verified again.
        report(EventKind::rewrite, merged(merged(unit_facts(unit), desired_facts(setup_.desired)),
                                          {{"reason", "differs"}}));
    }
    return write_read_and_verify(unit);
}

int Sequence::write_read_and_verify(const DFU::DeviceItem& unit) {
    DFU::DeviceItem returned;
    if (const int failed = write_and_return(unit, &returned)) {
        return failed;
    }
    const Reading again = read(returned, EventKind::unit_read);
    if (!again.ok) {
        return stop_signal() != 0 ? stop_if_interrupted() : again.failure_status;
    }
    if (const int refused = refuse_unless_upgradable(returned, again)) {
        return refused;
    }
    return verify(returned);
}

int Sequence::write_and_return(const DFU::DeviceItem& unit, DFU::DeviceItem* returned) {
    if (const int stopped = stop_if_interrupted()) {
        return stopped;
    }
    // The unit read and judged must be the one written, and the only one dfu-util sees.
    if (!upgrade::still_listed_alone(unit, !options_.serial.isEmpty())) {
        return fail(ErrorReason::unit_changed, no_unit, unit_facts(unit));
    }
    // Proven here so that no write is announced that will not be made; the download proves
    // the image again right before dfu-util starts.
    const Files::Proof proof = DFU::prove_desired_image(setup_.desired_image_path).proof;
    if (proof != Files::Proof::proven) {
        return image_not_proven(unit, proof, "write");
    }
    report(EventKind::write_started, merged(unit_facts(unit), desired_facts(setup_.desired)));
    // A signal meanwhile is only noted: the runner never cuts a write short, and the write
    // runs in a process group of its own, out of reach of the terminal's Ctrl+C.
    // The writing dfu-util holds the unit's lock too, so the unit stays locked until the
    // write ends even when this process is killed meanwhile.
    write_began_ = true;
    last_verify_matched_.reset(); // a comparison before the write says nothing of it now
    DFU::RunOptions write_options = transfer_options(false);
    write_options.inherited_descriptor = locker_.descriptor();
    const DFU::DownloadOutcome written =
        DFU::download_FW_judged(unit, setup_.desired_image_path, write_options);
    if (written.image != Files::Proof::proven) {
        return image_not_proven(unit, written.image, "write");
    }
    upgrade::note_write(&attempt_, written.judged);
    attempt_.fault = DFU::classify_run_fault(written.run);
    const QJsonObject reached{{"phase", phase_name(written.judged.reached.phase)},
                              {"percent", written.judged.reached.percent}};
    if (!written.judged.written()) {
        return fail_run(ErrorReason::write_failed, written.run,
                        merged(merged(unit_facts(unit), reached),
                               {{"fault", upgrade::fault_name(attempt_.fault)}}));
    }
    // A unit that restarted at the leave request did not confirm it: dfu-util's exit code
    // tells only that, and the verification after the unit's return decides.
    const bool leave_confirmed = written.judged.verdict == DFU::WriteVerdict::written;
    report(EventKind::written, merged(merged(unit_facts(unit), run_facts(written.run)),
                                      {{"leave_confirmed", leave_confirmed}}));
    if (const int stopped = stop_if_interrupted()) {
        return stopped;
    }

    report(EventKind::waiting, merged(unit_facts(unit), {{"seconds", options_.wait_seconds}}));
    const auto back =
        upgrade::wait_for_unit(unit.serial, options_.wait_seconds * 1000, setup_.return_poll_ms,
                               [this] { return stop_signal() != 0; });
    if (const int stopped = stop_if_interrupted()) {
        return stopped;
    }
    if (!back.unit && back.issue != DFU::ListingIssue::no_unit) {
        // What kept the unit from being seen is told as itself: the computer's own files gone,
        // access denied, several units with its serial.
        const ErrorReason reason = reason_for(back.issue, false);
        QJsonObject facts = merged(unit_facts(unit), run_facts(back.listing));
        if (names_temporary_folder(reason)) {
            facts.insert("folder", QDir::tempPath());
        }
        return fail(reason, exit_status_for(reason), facts);
    }
    if (!back.unit) {
        return fail(ErrorReason::unit_did_not_return,
                    exit_status_for(ErrorReason::unit_did_not_return),
                    merged(unit_facts(unit), {{"seconds", options_.wait_seconds}}));
    }
    *returned = *back.unit;
    report(EventKind::unit_returned, unit_facts(*returned));
    return done;
}

QString Sequence::upload_path_of(const DFU::DeviceItem& unit) const {
    // Each unit reads back into a file of its own.
    const QFileInfo upload(setup_.upload_path);
    return upload.dir().filePath(Files::unit_file_name(upload.fileName(), unit.serial));
}

int Sequence::verify(const DFU::DeviceItem& unit, bool* differs) {
    report(EventKind::verify_started, merged(unit_facts(unit), desired_facts(setup_.desired)));
    const DFU::VerifyOutcome outcome = DFU::verify_FW_with_result(
        unit, setup_.desired_image_path, upload_path_of(unit), transfer_options(true));
    if (outcome.image != Files::Proof::proven) {
        return image_not_proven(unit, outcome.image, "verify");
    }
    if (!outcome.uploaded) {
        if (const int stopped = stop_if_interrupted()) {
            return stopped;
        }
        return fail_run(ErrorReason::verify_read_failed, outcome.upload, unit_facts(unit));
    }
    last_verify_matched_ = outcome.matches;
    attempt_.dfu_exit_code = outcome.upload.exit_code;
    report(EventKind::verified, merged(merged(unit_facts(unit), desired_facts(setup_.desired)),
                                       {{"result", outcome.matches ? "equal" : "differs"}}));
    if (differs) {
        *differs = !outcome.matches;
    }
    return outcome.matches ? done : verify_differs;
}

} // namespace cli
