#pragma once

#include "events.h"
#include "exit_status.h"
#include "run_fault.h"
#include "scan.h"

#include <optional>

// The command line's words for the dfu layer's listing issues and run faults: the error
// reason of each, and the exit status of every reason.
namespace cli {

// Why a listing that does not show exactly one usable unit ends the run. serial_given:
// dfu-util listed only the units with the given serial, so listing none means that unit was
// not found. none (one usable unit) is never asked for; it gives no_unit.
ErrorReason reason_for(DFU::ListingIssue issue, bool serial_given);

// The reason of a run that failed through another program's fault (it has claimed the unit:
// unit_busy) or the computer's (disk_full, file_unwritable, working_files_missing). Empty for
// the unit's own faults and for a run that did not fail: the reason of the step that failed
// holds then.
std::optional<ErrorReason> computers_or_other_programs_reason(DFU::RunFault fault);

// The reasons whose error names the temporary folder, in its fact "folder".
bool names_temporary_folder(ErrorReason reason);

// The exit status of a run that ends for this reason. For interrupted it is the base that
// the signal's number is added to.
ExitStatus exit_status_for(ErrorReason reason);

} // namespace cli
