#include "unit_lock.h"

#include <QDir>
#include <QStandardPaths>

namespace cli {

namespace {

QString runtime_directory() {
    const QString from_environment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!from_environment.isEmpty()) {
        return from_environment;
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

UnitLock::UnitLock(const QString& serial)
    : file_(
          std::make_unique<QLockFile>(runtime_directory() + "/velanto-unit-" + serial + ".lock")) {
    // Only a dead holder makes a lock stale, however long a download takes.
    file_->setStaleLockTime(0);
}

bool UnitLock::try_lock() {
    return file_->tryLock(0);
}

qint64 UnitLock::holder_pid() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return file_->getLockInfo(&pid, &host, &application) ? pid : 0;
}

} // namespace cli
