#include "instance_lock.h"

#include <QDir>
#include <QStandardPaths>

namespace support {

QString runtime_directory() {
    const QString from_environment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!from_environment.isEmpty() && QDir(from_environment).exists()) {
        return from_environment;
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceLock::InstanceLock(const QString& name)
    : file_path(runtime_directory() + "/" + name), file(file_path) {
    // Never stale by age: only the death of its holder frees a lock (QLockFile checks the
    // holder's process id on this host).
    file.setStaleLockTime(0);
}

bool InstanceLock::try_lock() {
    return file.tryLock(0);
}

void InstanceLock::unlock() {
    file.unlock();
}

qint64 InstanceLock::holder_pid() const {
    qint64 pid = 0;
    QString hostname;
    QString application;
    return file.getLockInfo(&pid, &hostname, &application) ? pid : 0;
}

} // namespace support
