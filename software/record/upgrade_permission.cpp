/*
 * Judges by the caller's flag and the settings, never probing the record itself.
 */
#include "upgrade_permission.h"

namespace record {

bool may_upgrade(const Settings& settings, bool record_writable) {
    return record_writable || !settings.required;
}

} // namespace record
