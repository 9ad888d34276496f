/*
 * Sorts a read unit into a verdict, tells which verdicts permit writing, and names them for the
 * JSON lines.
 */
#include "unit_verdict.h"

namespace cli {

UnitVerdict judge_unit(const DFU::DeviceInfo& info, const DesiredFirmware& desired) {
    if (!info.valid) {
        return UnitVerdict::unreadable;
    }
    // Tested before the record's validity, so a blank block is reported as blank_otp whether or
    // not its record counts as valid.
    if (info.OTP_info.blank) {
        return UnitVerdict::blank_otp;
    }
    if (!info.OTP_info.valid) {
        return UnitVerdict::unreadable;
    }
    if (info.device_type != desired.type) {
        return UnitVerdict::other_product;
    }
    // A null revision never equals a non-empty desired one, so such a unit gets needs_upgrade.
    return info.FW_revision == desired.revision ? UnitVerdict::current : UnitVerdict::needs_upgrade;
}

bool may_be_upgraded(UnitVerdict verdict) {
    return verdict == UnitVerdict::needs_upgrade || verdict == UnitVerdict::current;
}

QString verdict_name(UnitVerdict verdict) {
    switch (verdict) {
    case UnitVerdict::needs_upgrade:
        return "needs_upgrade";
    case UnitVerdict::current:
        return "current";
    case UnitVerdict::other_product:
        return "other_product";
    case UnitVerdict::blank_otp:
        return "blank_otp";
    case UnitVerdict::unreadable:
        return "unreadable";
    }
    return QString();
}

} // namespace cli
