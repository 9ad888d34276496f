#pragma once

#include "command.h"

#include <QMetaType>

// Whose fault a failed dfu-util run is, from what it said on its standard error. The front
// ends tell each class in words of its own: a full disk is not a unit that did not answer.
namespace DFU {

enum class RunFault : int {
    none = 0,                  // the run did not fail
    unit_failed = 1,           // the unit's: a stall, a time-out, an error status, no answer
    unit_lost = 2,             // the unit's: it left the bus during the run
    interface_busy = 3,        // another program's: it has claimed the unit (LIBUSB_ERROR_BUSY)
    disk_full = 4,             // the computer's: no space left where the tool keeps its files
    file_unwritable = 5,       // the computer's: a working file cannot be written or opened
    working_files_missing = 6, // the computer's: the tool's working files are gone
};

RunFault classify_run_fault(const CommandResult& result);

// disk_full, file_unwritable and working_files_missing.
bool is_computers_fault(RunFault fault);

} // namespace DFU

Q_DECLARE_METATYPE(DFU::RunFault)
