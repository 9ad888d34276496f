#pragma once

#include <QLockFile>
#include <QString>

namespace support {

// The user's runtime directory: $XDG_RUNTIME_DIR, or Qt's runtime location when it is not set.
QString runtime_directory();

// A lock held by one process of the user's session at a time: a lock file in the runtime
// directory. The lock of a process that has died does not block; the lock of a live process
// blocks however long it has been held. Released when the object goes.
class InstanceLock {
public:
    // name: the lock file's name, e.g. "velanto-upgrade.lock".
    explicit InstanceLock(const QString& name);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting; false when another live process holds it (or the
    // file cannot be made, see error()).
    bool try_lock();
    void unlock();
    bool is_locked() const { return file.isLocked(); }

    QString path() const { return file_path; }
    // After a failed try_lock: the holder's process id, 0 when unknown.
    qint64 holder_pid() const;
    // After a failed try_lock: true when the lock file could not be made at all.
    bool could_not_be_made() const {
        return file.error() == QLockFile::PermissionError ||
               file.error() == QLockFile::UnknownError;
    }

private:
    QString file_path;
    QLockFile file;
};

} // namespace support
