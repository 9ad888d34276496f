#pragma once

#include <QString>
#include <memory>

namespace support {

// The folder of the unit locks. Every instance of the tool, of whichever user and whatever
// its runtime directory (a command line started through sudo has another one), finds the
// same folder: the system's lock folder /run/lock, else /tmp. A folder that another user
// could swap or fill for us (not a real directory, owned by another user, or writable by
// others without the sticky bit) is passed over; the user's runtime directory is the last
// resort. $VELANTO_UNIT_LOCK_DIR puts the locks elsewhere, for tests that run side by side.
QString unit_lock_directory();

// The lock file's name for a unit's serial, the same in any case; serials that are not plain
// letters and digits are named by a digest, so that no serial can reach outside the folder.
QString unit_lock_name(const QString& serial);

// The name of the bench's lock in the same folder.
inline QString bench_lock_name() {
    return "velanto-bench.lock";
}

// One process at a time drives a unit, window or command line: whoever reads or writes a
// unit holds the lock named for its serial. The lock is an flock() on a file in the shared
// lock folder, so it is held by an open file, not by a process: a writing dfu-util that
// inherits descriptor() keeps the unit locked until the write ends, even when the program
// that started it has died. Released when the object and every inheritor are gone.
class UnitLock {
public:
    explicit UnitLock(const QString& serial);
    // A lock of the same folder and rules under another name: the bench's, which one bench
    // of the machine holds while it runs.
    static std::unique_ptr<UnitLock> named(const QString& file_name);
    ~UnitLock();
    UnitLock(const UnitLock&) = delete;
    UnitLock& operator=(const UnitLock&) = delete;

    // Takes the lock without waiting; false when another holds it (or the file cannot be
    // opened, see could_not_be_made()).
    bool try_lock();
    void unlock();
    bool is_locked() const { return locked; }

    QString path() const { return file_path; }
    // The open lock file while locked, -1 otherwise. Closed in every child but the one that is
    // told to inherit it.
    int descriptor() const { return locked ? fd : -1; }
    // After a failed try_lock: the process that took the lock, 0 when unknown.
    qint64 holder_pid() const;
    // While locked: writes who holds the lock ("window", "cli", ...) and this process's id
    // into the file, for the processes that find the unit busy. Only into a file of this
    // user's with no other name (a planted hard link is never written); false otherwise.
    bool note_holder(const QString& who);
    // After a failed try_lock: what the holder noted, when the note is of the process that
    // holds the lock now (a note of an earlier holder is not believed); empty otherwise.
    QString holder_note() const;
    // After a failed try_lock: true when the lock file could not be opened at all.
    bool could_not_be_made() const { return unmakeable; }

private:
    struct FileName {
        QString name;
    };
    explicit UnitLock(const FileName& file_name);
    bool open_file();

    QString file_path;
    int fd = -1;
    bool writable = false; // opened for writing too
    bool locked = false;
    bool unmakeable = false;
};

} // namespace support
