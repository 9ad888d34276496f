#include "attempt_tracker.h"

#include "run_fault.h"
#include "sm_a.h"
#include "sm_b.h"

#include <utility>

using upgrade::Outcome;

AttemptTracker::AttemptTracker(SM_A* worker, SM_B* machine, DFU::DesiredFirmware image,
                               QObject* parent)
    : QObject(parent), machine(machine), image(std::move(image)) {
    qRegisterMetaType<upgrade::Attempt>();
    connect(worker, &SM_A::sig_UnitSelected, this, &AttemptTracker::unit_selected);
    connect(worker, &SM_A::sig_RunFault, this, &AttemptTracker::run_fault);
    connect(worker, &SM_A::sig_ReadAgainNextPass, this, [this] { read_again = true; });
    connect(worker, &SM_A::sig_DeviceError, this, &AttemptTracker::read_failed);
    connect(worker, &SM_A::sig_FwWriteJudged, this, &AttemptTracker::write_judged);
    connect(worker, &SM_A::sig_FwUploadFailed, this, &AttemptTracker::upload_failed);
    connect(worker, &SM_A::sig_CommandDropped, this, [this] { finish(Outcome::unit_left); });
    connect(worker, &SM_A::sig_ImageNotProven, this, [this](SM_A::Command command) {
        finish(command == SM_A::download ? Outcome::write_failed : Outcome::read_failed);
    });
    connect(worker, &SM_A::sig_TransferProgress, this,
            [this](DFU::TransferPhase phase, int percent) {
                if (!current.finished()) {
                    current.phase = phase;
                    current.percent = percent;
                }
            });

    // The machine's signals come in its thread, inside its state changes.
    connect(machine, &SM_B::sig_DeviceConnected, this, &AttemptTracker::unit_judged);
    connect(machine->B1, &QState::entered, this, &AttemptTracker::unit_gone);
    connect(machine->B3, &QState::entered, this, [this] {
        // Written again after a difference: a new attempt at the same unit.
        if (current.finished()) {
            begin(current.serial, current.usb_path);
            upgrade::note_unit(&current, this->machine->unit, this->machine->device_info,
                               this->machine->judgment);
            tell();
        }
    });
    connect(machine, &SM_B::sig_FwMatches, this,
            [this] { finish(current.written() ? Outcome::verified : Outcome::current); });
    connect(machine, &SM_B::sig_FwDiffers, this, [this] { finish(Outcome::differs); });
    connect(machine, &SM_B::sig_InvalidProduct, this, [this] { finish(Outcome::refused); });
    connect(machine->B9, &QState::entered, this, [this] {
        if (!this->machine->judgment.may_write) {
            finish(Outcome::refused);
        }
    });
}

void AttemptTracker::begin(const QString& serial, const QString& path) {
    current = upgrade::begin_attempt(upgrade::Origin::window, image);
    current.serial = serial;
    current.usb_path = path;
    read_again = false;
}

void AttemptTracker::unit_selected(const QString& serial, const QString& path) {
    if (awaiting_return() && current.serial == serial) {
        current.usb_path = path; // it may come back on another port
        tell();
        return;
    }
    if (awaiting_return()) {
        // Another unit took its place before it came back to be verified.
        finish(Outcome::did_not_return);
    } else if (!current.finished() && !current.attempt_id.isEmpty()) {
        finish(Outcome::unit_left);
    }
    begin(serial, path);
    tell();
}

void AttemptTracker::unit_judged() {
    if (current.finished() || current.attempt_id.isEmpty()) {
        return;
    }
    upgrade::note_unit(&current, machine->unit, machine->device_info, machine->judgment);
    tell();
}

void AttemptTracker::unit_gone() {
    // A written unit leaves to start its firmware: its attempt waits for its return.
    if (current.attempt_id.isEmpty() || current.finished() || current.written()) {
        return;
    }
    // Left before the write was offered or made, or while it was read.
    if (!read_again) {
        finish(Outcome::unit_left);
    }
}

void AttemptTracker::run_fault(DFU::RunFault fault) {
    current.fault = fault;
}

void AttemptTracker::write_judged(const DFU::WriteOutcome& outcome) {
    upgrade::note_write(&current, outcome);
    if (!outcome.written()) {
        finish(Outcome::write_failed);
        return;
    }
    tell();
}

void AttemptTracker::upload_failed(int exit_code, bool unit_still_listed) {
    if (exit_code >= 0) {
        current.dfu_exit_code = exit_code;
    }
    // -1: not made, as the unit changed; a unit still listed stopped answering.
    finish(unit_still_listed ? Outcome::read_failed : Outcome::unit_left);
}

void AttemptTracker::read_failed() {
    // A read made again at the next pass is not the attempt's end.
    if (std::exchange(read_again, false)) {
        return;
    }
    finish(Outcome::read_failed);
}

void AttemptTracker::stop() {
    finish(Outcome::stopped);
}

void AttemptTracker::finish(Outcome outcome) {
    if (current.attempt_id.isEmpty() || current.finished()) {
        return;
    }
    upgrade::finish_attempt(&current, outcome);
    emit changed(current);
    emit finished(current);
}

void AttemptTracker::tell() {
    emit changed(current);
}
