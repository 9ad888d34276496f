#pragma once

#include "sequence.h"
#include "store.h"

#include <QString>

namespace cli {

// The service record as the tool's memory of units: what earlier attempts at a serial left
// in its flash. A record that does not exist yet is not made; one that cannot be read
// remembers nothing.
class RecordMemory : public UnitMemorySource {
public:
    // Opened at once, before any unit's lock is taken: opening settles the rows of runs
    // that were killed, which the record can tell only while their unit's lock is free.
    explicit RecordMemory(const QString& path);
    upgrade::UnitMemory memory_of(const QString& serial) override;

private:
    record::Store store;
};

} // namespace cli
