#pragma once

#include "instance_lock.h"

#include <QString>

namespace support {

// The lock file of the unit with this serial, in the runtime directory.
QString unit_lock_name(const QString& serial);

// One process at a time drives a unit, window or command line: whoever reads or writes a
// unit holds the lock named for its serial. A dead holder's lock does not block.
class UnitLock : public InstanceLock {
public:
    explicit UnitLock(const QString& serial) : InstanceLock(unit_lock_name(serial)) {}
};

} // namespace support
