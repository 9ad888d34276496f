#pragma once

#include <QJsonObject>
#include <QString>

// What the sequence reports, as facts; the reporters turn them into lines.
namespace cli {

enum class EventKind {
    unit_listed,   // list: one unit with its verdict
    unit_found,    // the unit this run drives
    unit_read,     // its OTP block and firmware information, judged
    unit_info,     // info: the same with every detail
    write_started, // the download begins
    progress,      // phase and percentage of a transfer
    stop_pending,  // a signal came during the write, which goes on; the run stops after it
    written,       // the download wrote the whole image (leave_confirmed false: only the leave
                   // request failed, as the unit restarted; the verification decides)
    waiting,       // the unit left to start its firmware; waiting for it to return
    unit_returned, // back in bootloader mode
    verify_started,
    verified,      // result "equal" or "differs"
    rewrite,       // upgrade writes the image once more: reason "differs" (current revision, other
                   // bytes: a write cut short)
    error,         // reason, and dfu-util's exit code and standard error where one ran
    recorded,      // the attempt is in the service record: attempt_id, record (where)
    record_failed, // the attempt cannot be kept in the service record: record, detail
    finished,      // the exit status (and attempt_id of an upgrade or verify at a unit)
};

// Why a run stopped short.
enum class ErrorReason {
    no_unit,
    several_units,
    unit_not_found, // no unit with the given serial
    unready_unit,   // listed, but not with its four alternates or without a serial
    access_denied,
    unit_busy, // another process drives it, or another program has claimed it
    other_product,
    blank_otp,
    no_product_record,
    read_failed,
    write_failed,
    unit_changed, // the listing right before the download showed another bus
    unit_did_not_return,
    verify_read_failed,
    image_not_proven, // the working image is missing or not the carried one
    tool_not_proven,  // the working dfu-util or libusb is missing or not the carried one
    setup_failed,
    interrupted,
    disk_full,             // no space left in the temporary folder (facts: folder)
    file_unwritable,       // a working file cannot be written or opened (facts: folder)
    working_files_missing, // the working files were deleted while the program ran
};

struct Event {
    EventKind kind;
    QJsonObject facts;
};

QString event_name(EventKind kind);
QString reason_name(ErrorReason reason);

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void report(const Event& event) = 0;
};

} // namespace cli
