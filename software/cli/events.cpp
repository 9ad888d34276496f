/*
 * Gives event kinds and error reasons the fixed words they are reported under. Both functions are
 * plain lookups without state, and run_program puts a reason's word into the "reason" fact of its
 * error events. The words are written out separately from the enumerators, so renaming an
 * enumerator leaves the reported text as it was, while editing a string changes what readers of
 * the events see.
 */
#include "events.h"

namespace cli {

QString event_name(EventKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind that lacks a word here.
    switch (kind) {
    case EventKind::unit_listed:
        return "unit_listed";
    case EventKind::unit_found:
        return "unit_found";
    case EventKind::unit_read:
        return "unit_read";
    case EventKind::unit_info:
        return "unit_info";
    case EventKind::write_started:
        return "write_started";
    case EventKind::progress:
        return "progress";
    case EventKind::stop_pending:
        return "stop_pending";
    case EventKind::written:
        return "written";
    case EventKind::waiting:
        return "waiting";
    case EventKind::unit_returned:
        return "unit_returned";
    case EventKind::verify_started:
        return "verify_started";
    case EventKind::verified:
        return "verified";
    case EventKind::rewrite:
        return "rewrite";
    case EventKind::error:
        return "error";
    case EventKind::recorded:
        return "recorded";
    case EventKind::record_failed:
        return "record_failed";
    // run_program sends this kind last when it refuses to start, with the exit status among its
    // facts.
    case EventKind::finished:
        return "finished";
    }
    // Reached only by a value that matches no case; the caller gets a null string, which also
    // tests as empty.
    return QString();
}

QString reason_name(ErrorReason reason) {
    switch (reason) {
    case ErrorReason::no_unit:
        return "no_unit";
    case ErrorReason::several_units:
        return "several_units";
    case ErrorReason::unit_not_found:
        return "unit_not_found";
    case ErrorReason::unready_unit:
        return "unready_unit";
    case ErrorReason::access_denied:
        return "access_denied";
    case ErrorReason::unit_busy:
        return "unit_busy";
    case ErrorReason::other_product:
        return "other_product";
    case ErrorReason::blank_otp:
        return "blank_otp";
    case ErrorReason::no_product_record:
        return "no_product_record";
    case ErrorReason::read_failed:
        return "read_failed";
    case ErrorReason::write_failed:
        return "write_failed";
    case ErrorReason::unit_changed:
        return "unit_changed";
    case ErrorReason::unit_did_not_return:
        return "unit_did_not_return";
    case ErrorReason::verify_read_failed:
        return "verify_read_failed";
    case ErrorReason::image_not_proven:
        return "image_not_proven";
    case ErrorReason::tool_not_proven:
        return "tool_not_proven";
    // run_program uses this one reason both for a working directory that cannot be prepared and
    // for a required record that cannot be written; the "detail" fact tells them apart.
    case ErrorReason::setup_failed:
        return "setup_failed";
    case ErrorReason::interrupted:
        return "interrupted";
    case ErrorReason::disk_full:
        return "disk_full";
    case ErrorReason::file_unwritable:
        return "file_unwritable";
    case ErrorReason::working_files_missing:
        return "working_files_missing";
    }
    return QString();
}

} // namespace cli
