/*
 * Turns the outcomes of the dfu layer into the command line's terms in two steps: a listing issue
 * or run fault becomes an ErrorReason, and a reason becomes an ExitStatus. The functions keep no
 * state and depend on their arguments alone. Each switch names its values without a default label,
 * and the return after it serves values that leave the switch.
 */
#include "fault_reasons.h"

namespace cli {

ErrorReason reason_for(DFU::ListingIssue issue, bool serial_given) {
    switch (issue) {
    case DFU::ListingIssue::no_unit:
        return serial_given ? ErrorReason::unit_not_found : ErrorReason::no_unit;
    case DFU::ListingIssue::several_units:
        return ErrorReason::several_units;
    case DFU::ListingIssue::unready_unit:
        return ErrorReason::unready_unit;
    case DFU::ListingIssue::access_denied:
        return ErrorReason::access_denied;
    case DFU::ListingIssue::unit_busy:
        return ErrorReason::unit_busy;
    case DFU::ListingIssue::list_failed:
    // Both give read_failed. The plain reporter words the error from its facts (start_error,
    // step), not from a finer reason.
    case DFU::ListingIssue::tool_cannot_run:
        return ErrorReason::read_failed;
    case DFU::ListingIssue::working_files_missing:
        return ErrorReason::working_files_missing;
    case DFU::ListingIssue::tool_not_proven:
        return ErrorReason::tool_not_proven;
    case DFU::ListingIssue::unit_lock_unusable:
        return ErrorReason::setup_failed;
    case DFU::ListingIssue::none:
        // Leaves the switch for the shared fallback below.
        break;
    }
    return ErrorReason::no_unit;
}

std::optional<ErrorReason> computers_or_other_programs_reason(DFU::RunFault fault) {
    switch (fault) {
    case DFU::RunFault::interface_busy:
        // Another program has claimed the unit: it is busy, not broken.
        return ErrorReason::unit_busy;
    case DFU::RunFault::disk_full:
        return ErrorReason::disk_full;
    case DFU::RunFault::file_unwritable:
        return ErrorReason::file_unwritable;
    case DFU::RunFault::working_files_missing:
        return ErrorReason::working_files_missing;
    case DFU::RunFault::none:
    case DFU::RunFault::unit_failed:
    case DFU::RunFault::unit_lost:
        break;
    }
    return std::nullopt;
}

// The plain reporter reads "folder" for exactly these three reasons, so the two must change
// together.
bool names_temporary_folder(ErrorReason reason) {
    return reason == ErrorReason::disk_full || reason == ErrorReason::file_unwritable ||
           reason == ErrorReason::working_files_missing;
}

// The case labels are ErrorReason's and the returned names ExitStatus's, an unscoped enum: no_unit
// and access_denied exist in both. verify_differs is not returned here, because a differing flash
// is a result of the verified event and not an error reason.
ExitStatus exit_status_for(ErrorReason reason) {
    switch (reason) {
    case ErrorReason::no_unit:
    case ErrorReason::several_units:
    case ErrorReason::unit_not_found:
    case ErrorReason::unready_unit:
    case ErrorReason::unit_busy:
    case ErrorReason::unit_changed:
        return no_unit;
    case ErrorReason::unit_did_not_return:
        return written_unverified;
    case ErrorReason::access_denied:
        return access_denied;
    case ErrorReason::other_product:
    case ErrorReason::blank_otp:
    case ErrorReason::no_product_record:
        return not_upgradable;
    case ErrorReason::read_failed:
    case ErrorReason::write_failed:
    case ErrorReason::verify_read_failed:
    case ErrorReason::image_not_proven:
    case ErrorReason::tool_not_proven:
    case ErrorReason::disk_full:
    case ErrorReason::file_unwritable:
    case ErrorReason::working_files_missing:
        return transfer_failed;
    case ErrorReason::setup_failed:
        return start_failed;
    case ErrorReason::interrupted:
        // With SIGINT, number 2, the sum is 130.
        return interrupted_base;
    }
    return no_unit;
}

} // namespace cli
