#pragma once

#include "carried_files.h"
#include "command.h"
#include "scan.h"
#include "write_outcome.h"

#include <QString>

// The transfers of transfer.h with all that dfu-util said, for a front end that reports
// a failed transfer's standard error as well as its exit code.
namespace DFU {

// The image at path proven against the firmware image the program carries (its raw form):
// nothing is written or compared on the strength of the disk copy alone.
Files::ProvenFile prove_desired_image(const QString& path);

// Proves the image right before dfu-util starts, then downloads it into the unit and lets
// the unit start it; never cut short by the runner. An image that is not proven runs
// nothing: exit code -1 and a start error.
CommandResult download_FW_with_result(const DeviceItem& unit, const QString& image_path,
                                      const RunOptions& options = {});

struct DownloadOutcome {
    Files::Proof image = Files::Proof::missing; // dfu-util ran only when proven
    CommandResult run;   // the download's run; exit code -1 and a start error when none ran
    WriteOutcome judged; // failed when none ran
};

// download_FW_with_result with its judgment; a run that did not end with exit code 0 logs,
// after the runner's exit line, why the write counts as written or as failed.
DownloadOutcome download_FW_judged(const DeviceItem& unit, const QString& image_path,
                                   const RunOptions& options = {});

// Uploads byte_count bytes of the unit's flash into path (deleted first).
CommandResult upload_FW_with_result(const DeviceItem& unit, const QString& path, int byte_count,
                                    const RunOptions& options = {});

struct VerifyOutcome {
    Files::Proof image = Files::Proof::missing; // dfu-util ran only when proven
    bool matches = false;
    bool uploaded = false; // the upload ran and succeeded
    CommandResult upload;  // the upload's run; exit code 0 when none ran
};

// Proves the desired image, uploads as many bytes as it holds from the unit into upload_path
// (deleted first) and compares them with the proven bytes held in memory, so that the copy
// on disk cannot change between the proof and the comparison. No match, without running
// dfu-util, when the desired image is not proven (missing, changed, another image).
VerifyOutcome verify_FW_with_result(const DeviceItem& unit, const QString& desired_path,
                                    const QString& upload_path, const RunOptions& options = {});

} // namespace DFU
