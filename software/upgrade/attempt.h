#pragma once

#include "desired_firmware.h"
#include "progress_parser.h"
#include "run_fault.h"
#include "unit_verdict.h"
#include "write_outcome.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

// One attempt at one unit, as the front ends fill it while it goes: which unit, what it ran
// before and after, what was written, how far it got and how it ended.
namespace upgrade {

enum class Origin { window, cli, bench };

// How an attempt ended; none while it runs.
enum class Outcome {
    none,
    verified,       // written and read back equal
    current,        // already ran the image, read back equal; nothing written
    differs,        // read back other bytes
    write_failed,   // the write failed or was cut short
    read_failed,    // reading the unit or its flash failed
    refused,        // its verdict forbids the write (another product, a blank block, ...)
    busy,           // another process or program drives it
    unit_left,      // it left the bus before its outcome was known
    did_not_return, // written, but it did not come back to be verified
    interrupted,    // the attempt's process ended without finishing it
    stopped,        // the user or a signal stopped it
};

struct Attempt {
    QString attempt_id; // a UUID without braces
    Origin origin = Origin::cli;

    QString serial;
    QString usb_path;
    Device::Type product = Device::invalid;
    QString revision_before;
    QString revision_after;
    UnitVerdict verdict = UnitVerdict::unread;

    QString image_revision;
    QByteArray image_sha256;

    DFU::TransferPhase phase = DFU::TransferPhase::none; // the last phase reached
    int percent = 0;
    std::optional<DFU::WriteVerdict> write; // set once a write ran
    Outcome outcome = Outcome::none;
    DFU::RunFault fault = DFU::RunFault::none; // whose fault a failed run was
    std::optional<int> dfu_exit_code;          // of the last dfu-util run that decided

    QDateTime started_at; // UTC
    QDateTime ended_at;   // UTC; null while it runs

    bool finished() const { return outcome != Outcome::none; }
    bool written() const { return write && *write != DFU::WriteVerdict::failed; }
};

// A new attempt of this origin at writing this image: a fresh id, started now.
Attempt begin_attempt(Origin origin, const DFU::DesiredFirmware& image);

// The unit it is about, as read and judged.
void note_unit(Attempt* attempt, const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
               const UnitJudgment& judgment);
// What a write did.
void note_write(Attempt* attempt, const DFU::WriteOutcome& outcome);
// Ends it now with this outcome; a finished attempt keeps its first outcome.
void finish_attempt(Attempt* attempt, Outcome outcome);

// The words of the command line's JSON and of the service record.
QString outcome_name(Outcome outcome); // "verified", ..., "stopped"; empty for none
QString origin_name(Origin origin);    // "window", "cli", "bench"

} // namespace upgrade

Q_DECLARE_METATYPE(upgrade::Attempt)
