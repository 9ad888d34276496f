#pragma once

#include "command.h"
#include "fw_info.h"
#include "otp_info.h"
#include "product.h"
#include "scan.h"

#include <QDebug>
#include <QString>

namespace DFU {

// What is known about the connected unit.
struct DeviceInfo {
    bool valid = false;  // the OTP block was uploaded; says nothing about its content
    QString FW_revision; // set only when the unit's firmware matches its product
    Device::OTP_Info OTP_info;
    Device::FW_Info FW_info;
    Device::Type device_type = Device::invalid; // OTP_info.product.type

    // "DeviceInfo:\n" and either the type and revision lines or "Invalid".
    operator QString() const;
};

QDebug operator<<(QDebug debug, const DeviceInfo& info);

// Uploads the first 2048 bytes of the unit's flash and decodes their information block into
// *info; the default FW_Info when the upload fails, which the result's exit code tells.
// dfu-util is told to read this unit and no other.
CommandResult read_FW_Info_block(const DeviceItem& unit, Device::FW_Info* info,
                                 const RunOptions& options = {});

// read_FW_Info_block's information alone.
Device::FW_Info read_FW_Info(const DeviceItem& unit, const RunOptions& options = {});

// Uploads and decodes the unit's OTP block and firmware information block into *info. A
// non-zero exit code means that one of the two uploads failed (the result is that upload's)
// and *info is untouched; a firmware built for another product is no failure but leaves
// FW_info invalid and FW_revision unchanged. *block_failed, where given, tells whether the
// failed upload was the information block's (the OTP block was read).
CommandResult read_device_info(const DeviceItem& unit, DeviceInfo* info,
                               const RunOptions& options = {}, bool* block_failed = nullptr);

} // namespace DFU
