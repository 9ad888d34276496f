#include "last_upgrade.h"

namespace record {

namespace {

// A unit's attempts looked through for its last upgrade: enough for any bench's day, and a
// bound on what one look-up reads.
constexpr int attempts_looked_at = 500;

} // namespace

bool is_upgrade(const upgrade::Attempt& attempt) {
    return attempt.finished() &&
           (attempt.write.has_value() || attempt.outcome == upgrade::Outcome::interrupted);
}

std::optional<Entry> last_upgrade(const std::vector<Entry>& entries, const QString& excluded_id) {
    for (const Entry& entry : entries) {
        if (entry.attempt.attempt_id != excluded_id && is_upgrade(entry.attempt)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<Entry> last_upgrade(const Store& store, const QString& serial,
                                  const QString& excluded_id) {
    if (serial.isEmpty() || !store.status().readable()) {
        return std::nullopt;
    }
    HistoryFilter filter;
    filter.serial = serial;
    filter.limit = attempts_looked_at;
    return last_upgrade(store.history(filter), excluded_id);
}

} // namespace record
