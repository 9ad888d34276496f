#pragma once

#include <QString>

namespace record {

struct Settings;

// Who records an attempt, where and with what: the facts of the process that are kept with
// each of its attempts.
struct Context {
    QString bench;            // the bench's name, from the settings
    QString host;             // the machine's host name
    QString user;             // the login name; empty when the settings say user=none
    QString program_version;  // the tool's
    QString dfu_util_version; // of the dfu-util it carries
    qint64 pid = 0;
    qint64 process_start = 0; // the process's start, in clock ticks after boot; 0 unknown
    QString boot_id;          // /proc/sys/kernel/random/boot_id
};

// This process under these settings.
Context current_context(const Settings& settings);

// The boot this process runs in; empty where the kernel does not tell.
QString current_boot_id();

// A process's start in clock ticks after boot (field 22 of /proc/PID/stat), 0 when there is
// no such process or it has ended (a zombie counts as ended).
qint64 process_start_ticks(qint64 pid);

// Whether the process that made a record under this context still runs: of this boot, with
// that id, started at that moment (so that a later process given the same id is not taken
// for it).
bool process_still_runs(const Context& maker);

} // namespace record
