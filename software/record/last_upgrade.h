#pragma once

#include "entry.h"
#include "store.h"

#include <QString>
#include <optional>
#include <vector>

// What a front end tells of a unit's past: its last upgrade, as the record keeps it.
namespace record {

// Whether an attempt tells of an upgrade: a write ran, or its process ended while it was under
// way (it may have been writing). Attempts that only saw the unit (it left, it was refused, it
// was already current) do not: every plug of a unit is an attempt, and those would hide the
// upgrade that matters.
bool is_upgrade(const upgrade::Attempt& attempt);

// The newest finished upgrade among entries (newest first, as Store::history gives them),
// passing over the attempt excluded_id (the one under way); none when there is no such one.
std::optional<Entry> last_upgrade(const std::vector<Entry>& entries,
                                  const QString& excluded_id = QString());

// The same read from a store, for one unit by serial.
std::optional<Entry> last_upgrade(const Store& store, const QString& serial,
                                  const QString& excluded_id = QString());

} // namespace record
