#pragma once

#include <QString>
#include <QStringList>

// Who a working directory belongs to. Each one holds a lock file, "owner.lock", that its
// process keeps locked (flock) from the moment the file appears until the process ends,
// however it ends: the kernel drops the lock of a killed or crashed process. A directory
// whose lock can be taken therefore belongs to no running process.
namespace Files {

inline const char* const owner_lock_name = "owner.lock";

// Puts the locked owner file into dir and keeps it locked until the process ends (the
// descriptor is never closed and not inherited by child processes). False when it cannot.
bool claim_working_dir(const QString& dir);

// Removes the working directories "upgrade_XXXXXX" in temp_dir left behind by processes
// that no longer run: only real directories (no symbolic links) owned by this user, holding
// an owner file of this user that nobody holds locked. A directory without an owner file
// may be in the middle of its making, or come from an older version: it is left alone.
// `keep` is never touched. Returns the directories removed.
QStringList remove_abandoned_working_dirs(const QString& temp_dir, const QString& keep);

} // namespace Files
