#pragma once

#include "carried_files.h"
#include "command.h"
#include "scan.h"

#include <QString>

// Writing the desired firmware into a unit, reading a unit's flash back and comparing it.
// Every transfer starts at 0x08000000, the start of the internal flash (alternate 0).
namespace DFU {

// Every transfer names its unit: dfu-util refuses to touch any other.

// Downloads the image into the unit and lets it start it; returns dfu-util's exit code.
// Never cut short by the runner. -1, without running dfu-util, when the image is not the
// one the program carries.
int download_FW_to_device(const DeviceItem& unit, QString path, const RunOptions& options = {});

// Uploads byte_count bytes of the unit's flash into path (deleted first); returns
// dfu-util's exit code.
int upload_FW_from_device(const DeviceItem& unit, QString path, int byte_count,
                          const RunOptions& options = {});

// The file's size in bytes; -1 when it cannot be opened for reading.
int size_of_binary_file(QString path);

// True when both files are readable, not empty and hold the same bytes.
bool compare_FW_bin_files(QString first_path, QString second_path);

struct VerifyResult {
    Files::Proof image =
        Files::Proof::missing; // the desired image's proof; no upload unless proven
    bool matches = false;
    int upload_exit_code = 0; // 0 also when no upload ran (no desired image)
};

// Uploads as many bytes as the desired image holds from the unit and compares them with it.
// No match, without running dfu-util, when the desired image is not the one the program
// carries (see verify_FW_with_result).
VerifyResult verify_FW_on_device(const DeviceItem& unit, QString desired_path, QString upload_path,
                                 const RunOptions& options = {});

// verify_FW_on_device's verdict alone.
bool upload_and_compare_FW_bin(const DeviceItem& unit, QString desired_path, QString upload_path,
                               const RunOptions& options = {});

} // namespace DFU
