/*
 * Judges what may be done with a unit from what was read of it, the wanted firmware and the memory
 * of earlier attempts. The judge functions pick a verdict and leave it to judged() to derive the
 * permissions, so that one verdict means the same rights wherever it arises.
 */
#include "unit_verdict.h"

#include "platform.h"

namespace upgrade {

namespace {

UnitJudgment judged(UnitVerdict verdict, bool service_build) {
    UnitJudgment judgment;
    judgment.verdict = verdict;
    judgment.of_desired = verdict == UnitVerdict::needs_upgrade || verdict == UnitVerdict::current;
    // A unit that was never programmed may be written only by a service build; what such a
    // build wrote is compared like any other write.
    const bool service_blank = verdict == UnitVerdict::blank_otp && service_build;
    // For example, blank_otp in a service build may be written and verified while of_desired stays
    // false; other_product gets neither right in any build.
    judgment.may_write = judgment.of_desired || service_blank;
    judgment.may_verify = judgment.of_desired || service_blank;
    return judgment;
}

} // namespace

UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired,
                        bool service_build) {
    // Each test relies on the ones before it: the product and revision are compared only once the
    // read and its OTP record are known to be valid.
    if (info.OTP_info.blank) {
        return judged(UnitVerdict::blank_otp, service_build);
    }
    if (!info.valid) {
        return judged(UnitVerdict::unread, service_build);
    }
    if (!info.OTP_info.valid) {
        return judged(UnitVerdict::no_product_record, service_build);
    }
    if (info.device_type != desired.type) {
        return judged(UnitVerdict::other_product, service_build);
    }
    // Compared as exact text: "c2" is not "C2".
    return judged(info.FW_revision == desired.revision ? UnitVerdict::current
                                                       : UnitVerdict::needs_upgrade,
                  service_build);
}

UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired) {
    return judge_unit(info, desired, have_service_build());
}

UnitJudgment judge_unit(const DFU::DeviceInfo& info, const DFU::DesiredFirmware& desired,
                        const UnitMemory& memory) {
    UnitJudgment judgment = judge_unit(info, desired);
    // Only current is overruled. Another product or a blank block keeps its verdict, so memory
    // cannot open a unit to writing that the read has ruled out.
    if (judgment.verdict == UnitVerdict::current && memory.last_write_unverified) {
        judgment = judged(UnitVerdict::needs_upgrade, have_service_build());
        judgment.last_write_unverified = true;
    }
    return judgment;
}

UnitJudgment judge_failed_read(DFU::RunFault fault) {
    // The build makes no difference here, as it counts for blank_otp alone; both verdicts forbid
    // writing and verifying.
    return judged(fault == DFU::RunFault::interface_busy ? UnitVerdict::busy : UnitVerdict::unread,
                  false);
}

UnitJudgment judge_locked_unit() {
    return judged(UnitVerdict::busy, false);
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
    case UnitVerdict::no_product_record:
    // Two verdicts share this word, so it cannot be turned back into one of them; verdict_key()
    // keeps them apart.
    case UnitVerdict::unread:
        return "unreadable";
    case UnitVerdict::busy:
        return "busy";
    }
    return QString();
}

} // namespace upgrade
