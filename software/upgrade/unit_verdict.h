#pragma once

#include "desired_firmware.h"
#include "device_info.h"
#include "run_fault.h"

#include <QString>

// What the tool makes of a unit it has read: the one judgment that the window's machine and
// the command line both act on.
namespace upgrade {

enum class UnitVerdict {
    needs_upgrade,     // the desired product with another revision (or firmware not its own)
    current,           // the desired product running the desired revision
    other_product,     // a valid OTP record of another product
    no_product_record, // the OTP block was read but holds no usable record
    blank_otp,         // the OTP block was never programmed
    unread,            // the OTP block was not read
    busy,              // another process drives the unit, or another program has claimed it
};

// What may be done with a unit under its verdict.
struct UnitJudgment {
    UnitVerdict verdict = UnitVerdict::unread;
    bool may_write = false;  // the image may be written into it
    bool may_verify = false; // its flash may be read back and compared with the image
    bool of_desired = false; // the desired product (needs_upgrade or current)
    // It reports the desired revision, but the last write to it was not verified: it
    // needs the upgrade all the same.
    bool last_write_unverified = false;
};

// What the tool remembers of a unit from earlier attempts (the front end fills it from the
// service record). A write cut short leaves the unit's first block, which holds the
// information block, written first: the unit then reports the new revision over a flash
// that does not hold the image.
struct UnitMemory {
    bool last_write_unverified = false;
};

// Blank first (whatever else was read), then the read itself, the product record, the
// product and the revision. A blank OTP block may be written in a service build alone.
UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired,
                        bool service_build);
// judge_unit for this build.
UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired);
// judge_unit with what is remembered of the unit: a unit that reports the desired revision
// after a write that was never verified needs the upgrade.
UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired,
                        const UnitMemory& memory);

// A unit whose read failed: busy when another program had claimed it, else unread.
UnitJudgment judge_failed_read(DFU::RunFault fault);
// A unit whose lock another process holds.
UnitJudgment judge_locked_unit();

// The verdict's name in the command line's JSON lines: "needs_upgrade", "current",
// "other_product", "blank_otp", "unreadable" (no record, or not read) and "busy".
QString verdict_name(UnitVerdict verdict);

} // namespace upgrade
