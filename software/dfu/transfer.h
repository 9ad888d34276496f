#pragma once

#include "fw_info.h"

#include <QString>

// Writing the desired firmware into a unit, reading a unit's flash back and comparing it.
// Every transfer starts at 0x08000000, the start of the internal flash (alternate 0).
namespace DFU {

// Downloads the image and lets the unit start it; returns dfu-util's exit code.
int download_FW_to_device(QString path);

// Uploads byte_count bytes of flash into path (deleted first); returns dfu-util's exit code.
int upload_FW_from_device(QString path, int byte_count);

// The file's size in bytes; -1 when it cannot be opened for reading.
int size_of_binary_file(QString path);

// True when both files are readable, not empty and hold the same bytes.
bool compare_FW_bin_files(QString first_path, QString second_path);

// Uploads as many bytes as the desired image holds and compares them with it. False without
// running dfu-util when the desired image is missing or empty.
bool upload_and_compare_FW_bin(QString desired_path, QString upload_path);

// Decodes the information block of the desired image in the working directory, now.
Device::FW_Info read_FW_Info_from_desired_FW();

// The desired image's information, read on the first call and kept until exit, valid or
// not. The first call must happen before any other thread calls it (start-up does so).
const Device::FW_Info& desired_FW_Info();

} // namespace DFU
