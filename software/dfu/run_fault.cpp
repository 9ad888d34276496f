#include "run_fault.h"

#include <QRegularExpression>

namespace DFU {

namespace {

bool says(const QString& text, const char* pattern) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

} // namespace

// dfu-util 0.11 words its failures with err()/warn(), "dfu-util: <what>: <strerror>":
//   Could not write 2048 bytes to file 3: No space left on device
//   Cannot open file /tmp/upgrade_x/uploaded_FW.bin for writing: No such file or directory
//   Could not open file /tmp/upgrade_x/firmware.bin for reading: No such file or directory
//   Cannot claim interface - LIBUSB_ERROR_BUSY
//   Lost device after RESET? / LIBUSB_ERROR_NO_DEVICE
// The computer's own faults come first: a file that cannot be written ends the run before or
// whatever the unit did.
RunFault classify_run_fault(const CommandResult& result) {
    if (!result.start_error.isEmpty()) {
        // The tool itself is gone from its folder; a folder that allows no programs to run is
        // told by the listing.
        return result.start_error.contains("No such file or directory")
                   ? RunFault::working_files_missing
                   : RunFault::none;
    }
    if (result.exit_code == 0) {
        return RunFault::none;
    }
    const QString& error = result.error;
    if (says(error, "No space left on device|Disk quota exceeded")) {
        return RunFault::disk_full;
    }
    if (says(error, "(Cannot|Could not) open file .* for (writing|reading): No such file or "
                    "directory|error while loading shared libraries")) {
        return RunFault::working_files_missing;
    }
    if (says(error, "(Cannot|Could not) open file .* for (writing|reading)|Could not write .* to "
                    "file")) {
        return RunFault::file_unwritable;
    }
    if (says(error, "LIBUSB_ERROR_BUSY")) {
        return RunFault::interface_busy;
    }
    if (says(error, "Lost device|LIBUSB_ERROR_NO_DEVICE|No DFU capable USB device")) {
        return RunFault::unit_lost;
    }
    return RunFault::unit_failed;
}

bool is_computers_fault(RunFault fault) {
    return fault == RunFault::disk_full || fault == RunFault::file_unwritable ||
           fault == RunFault::working_files_missing;
}

} // namespace DFU
