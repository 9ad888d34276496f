#pragma once

#include "fw_info.h"
#include "product.h"

#include <QByteArray>
#include <QString>

// The firmware image the program carries: what it is for, and how it is known. Decoded once
// and handed to whoever needs it; nothing else reads the image's information block.
namespace DFU {

struct DesiredFirmware {
    Device::Type type = Device::invalid; // the product it is built for
    QString revision;                    // its revision text, compared exactly
    qint64 size = -1;                    // in bytes; -1 when the program carries none
    QByteArray sha256;                   // lower-case hexadecimal, as the build computed it
    Device::FW_Info info;                // its information block, decoded

    bool valid() const { return info.valid; }
};

// From the program's resources, before any working file exists: what the window paints at
// once and --version names. Not valid in a program built without its resources.
DesiredFirmware carried_desired_firmware();

// From the working copy, read once right after its extraction was proven (desired_FW_Info)
// and kept: what is offered to be written never comes from a copy changed later.
DesiredFirmware desired_firmware();

// Decodes the information block of the desired image in the working directory, now.
Device::FW_Info read_FW_Info_from_desired_FW();

// The desired image's information, read on the first call and kept until exit, valid or
// not. The first call must happen before any other thread calls it (start-up does so).
const Device::FW_Info& desired_FW_Info();

} // namespace DFU
