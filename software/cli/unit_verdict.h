#pragma once

#include "device_info.h"
#include "product.h"

#include <QString>

// What the window's rules make of a unit that has been read, without the window.
namespace cli {

enum class UnitVerdict {
    needs_upgrade, // the desired product with another revision (or firmware not its own)
    current,       // the desired product running the desired revision
    other_product, // a valid OTP record of another product
    blank_otp,     // the OTP block was never programmed
    unreadable,    // the OTP block was not read, or holds no usable record
};

struct DesiredFirmware {
    Device::Type type = Device::invalid;
    QString revision;
};

// The same order as the upgrade machine's guards: blank first, then the product, then the
// revision.
UnitVerdict judge_unit(const DFU::DeviceInfo& info, const DesiredFirmware& desired);

// True for the verdicts under which the image may be written or compared.
bool may_be_upgraded(UnitVerdict verdict);

// The verdict's name in the JSON lines: "needs_upgrade", "current", ...
QString verdict_name(UnitVerdict verdict);

} // namespace cli
