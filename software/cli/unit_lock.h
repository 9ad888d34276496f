#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace cli {

// One process at a time drives a unit: a lock file per serial in the user's runtime
// directory. A lock left by a process that has died does not block.
class UnitLock {
public:
    explicit UnitLock(const QString& serial);

    // False when another living process holds the unit.
    bool try_lock();
    // The holder's process id after a failed try_lock; 0 when unknown.
    qint64 holder_pid() const;

private:
    std::unique_ptr<QLockFile> file_;
};

} // namespace cli
