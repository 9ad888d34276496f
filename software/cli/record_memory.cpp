#include "record_memory.h"

#include "unit_memory.h"

#include <QFile>

namespace cli {

namespace {

// Enough to pass over the attempts that say nothing of the flash (busy, refused).
constexpr int attempts_looked_at = 20;

} // namespace

RecordMemory::RecordMemory(const QString& path) {
    if (QFile::exists(path)) {
        store.open(path);
    }
}

upgrade::UnitMemory RecordMemory::memory_of(const QString& serial) {
    if (!store.status().readable()) {
        return {};
    }
    record::HistoryFilter filter;
    filter.serial = serial;
    filter.limit = attempts_looked_at;
    std::vector<upgrade::Attempt> attempts;
    for (const record::Entry& entry : store.history(filter)) {
        attempts.push_back(entry.attempt);
    }
    return upgrade::memory_of_attempts(attempts);
}

} // namespace cli
