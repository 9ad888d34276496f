#pragma once

#include "events.h"
#include "scan.h"

#include <QString>
#include <functional>
#include <optional>

// Which unit a run drives: the one attached, or the one with the given serial.
namespace cli {

struct Selection {
    std::optional<DFU::DeviceItem> unit;
    ErrorReason reason = ErrorReason::no_unit; // when there is no unit
    DFU::CommandResult listing;                // the list command's run
};

// Without a serial the listing must show exactly one usable unit; with one, dfu-util lists
// only that unit, which must then be alone and ready.
Selection select_unit(const QString& serial);

// Lists the unit by its serial and path right before a write: true only when exactly this
// unit shows, unchanged.
bool still_listed_alone(const DFU::DeviceItem& unit);

// Polls the listing for the unit's serial until it shows, ready, or the time is up or
// `give_up` says so. The unit as it is listed again (its path may have changed).
std::optional<DFU::DeviceItem> wait_for_unit(const QString& serial, int wait_ms, int poll_ms,
                                             const std::function<bool()>& give_up);

} // namespace cli
