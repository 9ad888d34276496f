#pragma once

#include "command.h"
#include "scan.h"
#include "write_outcome.h"

#include <QString>

// The transfers of transfer.h with all that dfu-util said, for a front end that reports
// a failed transfer's standard error as well as its exit code.
namespace DFU {

// Downloads the image into the unit and lets it start it; never cut short by the runner.
CommandResult download_FW_with_result(const DeviceItem& unit, const QString& image_path,
                                      const RunOptions& options = {});

struct DownloadOutcome {
    CommandResult run;
    WriteOutcome judged;
};

// download_FW_with_result with its judgment; a run that did not end with exit code 0 logs,
// after the runner's exit line, why the write counts as written or as failed.
DownloadOutcome download_FW_judged(const DeviceItem& unit, const QString& image_path,
                                   const RunOptions& options = {});

// Uploads byte_count bytes of the unit's flash into path (deleted first).
CommandResult upload_FW_with_result(const DeviceItem& unit, const QString& path, int byte_count,
                                    const RunOptions& options = {});

struct VerifyOutcome {
    bool matches = false;
    bool uploaded = false; // the upload ran and succeeded
    CommandResult upload;  // the upload's run; exit code 0 when none ran
};

// Uploads as many bytes as the desired image holds from the unit into upload_path (deleted
// first) and compares them with the image. No match, without running dfu-util, when the
// desired image is missing or empty.
VerifyOutcome verify_FW_with_result(const DeviceItem& unit, const QString& desired_path,
                                    const QString& upload_path, const RunOptions& options = {});

} // namespace DFU
