#pragma once

#include "desired_firmware.h"
#include "device_info.h"
#include "scan.h"
#include "unit_verdict.h"

#include <QJsonObject>

// The facts of the JSON lines, taken from what the device layer read.
namespace cli {

// serial, path
QJsonObject unit_facts(const DFU::DeviceItem& unit);

// The unit, its product, firmware revision and its judgment against the desired firmware.
QJsonObject reading_facts(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
                          const DFU::DesiredFirmware& desired,
                          const upgrade::UnitJudgment& judgment);

// reading_facts and every field of the OTP record and the firmware information block.
QJsonObject full_reading_facts(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
                               const DFU::DesiredFirmware& desired,
                               const upgrade::UnitJudgment& judgment);

// The desired firmware's product and revision.
QJsonObject desired_facts(const DFU::DesiredFirmware& desired);

// exit_code and stderr of a dfu-util run.
QJsonObject run_facts(const DFU::CommandResult& result);

// a's facts with b's added (b wins on a shared key).
QJsonObject merged(QJsonObject a, const QJsonObject& b);

} // namespace cli
