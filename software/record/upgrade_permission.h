#pragma once

#include "record_settings.h"

// The one rule of the record that every front end keeps before it touches a unit.
namespace record {

// Whether a front end may upgrade (write, or verify) units while its record is, or is not,
// writable: with [record] required=true a record that cannot be written forbids it; otherwise
// the record never costs an upgrade.
bool may_upgrade(const Settings& settings, bool record_writable);

} // namespace record
