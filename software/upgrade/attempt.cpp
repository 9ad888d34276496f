/*
 * Builds the record of one attempt as it runs: begin_attempt makes it, note_unit and note_write
 * fill in what a read or a write showed, and finish_attempt closes it. Order matters, because
 * note_unit looks at the write noted so far to tell the revision before from the revision after.
 * The caller owns the record and passes a valid pointer, which is not checked for null.
 */
#include "attempt.h"

#include <QUuid>

namespace upgrade {

Attempt begin_attempt(Origin origin, const DFU::DesiredFirmware& image) {
    Attempt attempt;
    attempt.attempt_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attempt.origin = origin;
    attempt.image_revision = image.revision;
    attempt.image_sha256 = image.sha256;
    attempt.started_at = QDateTime::currentDateTimeUtc();
    return attempt;
}

void note_unit(Attempt* attempt, const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
               const UnitJudgment& judgment) {
    attempt->serial = unit.serial;
    attempt->usb_path = unit.path;
    attempt->product = info.device_type;
    attempt->verdict = judgment.verdict;
    // The first read is the revision before; every later read of the same attempt (after the
    // unit's return) is the revision after.
    if (!attempt->written()) {
        // written() turns true once note_write has stored a verdict other than failed; until then
        // a repeated read overwrites this field.
        attempt->revision_before = info.FW_revision;
    } else {
        attempt->revision_after = info.FW_revision;
    }
}

void note_write(Attempt* attempt, const DFU::WriteOutcome& outcome) {
    attempt->write = outcome.verdict;
    attempt->dfu_exit_code = outcome.exit_code;
    // A run that reached no phase keeps the phase and percent noted earlier: after writing at 40,
    // an outcome with phase none still leaves writing at 40.
    if (outcome.reached.phase != DFU::TransferPhase::none) {
        attempt->phase = outcome.reached.phase;
        attempt->percent = outcome.reached.percent;
    }
}

void finish_attempt(Attempt* attempt, Outcome outcome) {
    // Outcome none is turned away too, since it would stamp an end time on an attempt that
    // finished() still calls running.
    if (attempt->finished() || outcome == Outcome::none) {
        return;
    }
    attempt->outcome = outcome;
    attempt->ended_at = QDateTime::currentDateTimeUtc();
    // Equal bytes read back: the unit runs the image.
    if ((outcome == Outcome::verified || outcome == Outcome::current) &&
        attempt->revision_after.isEmpty()) {
        attempt->revision_after = attempt->image_revision;
    }
}

QString outcome_name(Outcome outcome) {
    switch (outcome) {
    case Outcome::none:
        break;
    case Outcome::verified:
        return "verified";
    case Outcome::current:
        return "current";
    case Outcome::differs:
        return "differs";
    case Outcome::write_failed:
        return "write_failed";
    case Outcome::read_failed:
        return "read_failed";
    case Outcome::refused:
        return "refused";
    case Outcome::busy:
        return "busy";
    case Outcome::unit_left:
        return "unit_left";
    case Outcome::did_not_return:
        return "did_not_return";
    case Outcome::interrupted:
        return "interrupted";
    case Outcome::stopped:
        return "stopped";
    }
    // Reached for none, which breaks out of the switch, and for a value outside the enumeration.
    return QString();
}

QString origin_name(Origin origin) {
    switch (origin) {
    case Origin::window:
        return "window";
    case Origin::cli:
        return "cli";
    case Origin::bench:
        return "bench";
    }
    return QString();
}

} // namespace upgrade
