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
    std::vector<DFU::DeviceItem> listed;       // every unit it showed
};

// Without a serial the listing must show exactly one usable unit; with one, dfu-util lists
// only that unit, which must then be alone and ready.
Selection select_unit(const QString& serial);

// Lists the bus right before a write: true only when this unit shows, unchanged, and alone.
// With `only_this_unit` (a serial was given) dfu-util lists just the units matching its serial
// and path, so other units may come and go beside it; without, nothing else may be attached.
bool still_listed_alone(const DFU::DeviceItem& unit, bool only_this_unit);

// Polls the listing for the unit's serial until it shows, ready, or the time is up or
// `give_up` says so. The unit as it is listed again (its path may have changed).
std::optional<DFU::DeviceItem> wait_for_unit(const QString& serial, int wait_ms, int poll_ms,
                                             const std::function<bool()>& give_up);

} // namespace cli
