/*
 * Collects the facts that identify the running process, and later tells from them whether that
 * process is still alive. current_context stores the pid together with its start ticks and the
 * boot id, because the kernel hands pids out again; process_still_runs reads the same sources anew
 * and compares. A start or boot id that could not be read is stored as 0 or empty and is left out
 * of the comparison.
 */
#include "context.h"

#include "record_settings.h"

#include <QFile>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace record {

namespace {

QString login_name() {
    // The account the process runs as; $USER may name another after su.
    if (const passwd* entry = ::getpwuid(::geteuid())) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

} // namespace

Context current_context(const Settings& settings) {
    Context context;
    context.bench = settings.bench;
    context.host = QSysInfo::machineHostName();
    if (settings.user == UserMode::login) {
        context.user = login_name();
    }
    context.program_version = QString::fromLatin1(VELANTO_VERSION);
    context.dfu_util_version = QString::fromLatin1(VELANTO_DFU_UTIL_VERSION);
    context.pid = ::getpid();
    context.process_start = process_start_ticks(context.pid);
    context.boot_id = current_boot_id();
    return context;
}

QString current_boot_id() {
    // The boot id cannot change while this process lives, so the file is read once, on the first
    // call; a failed read is kept as empty too.
    static const QString id = [] {
        QFile file("/proc/sys/kernel/random/boot_id");
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed())
                                              : QString();
    }();
    return id;
}

qint64 process_start_ticks(qint64 pid) {
    if (pid <= 0) {
        return 0;
    }
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "PID (comm) STATE PPID ... STARTTIME ...": comm may hold spaces and parentheses, so the
    // fields are counted from the last ')'; the state is field 3, the start field 22.
    const QByteArray stat = file.readAll();
    const int end_of_name = stat.lastIndexOf(')');
    if (end_of_name < 0) {
        return 0;
    }
    const QList<QByteArray> fields = stat.mid(end_of_name + 1).simplified().split(' ');
    // fields[0] is field 3, so field 22 is fields[19] and at least 20 entries are needed.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") {
        return 0;
    }
    return fields[19].toLongLong();
}

bool process_still_runs(const Context& maker) {
    const QString boot = current_boot_id();
    // Boots are compared first: after a restart the same pid, even with the same tick count, can
    // belong to another process.
    if (!maker.boot_id.isEmpty() && !boot.isEmpty() && maker.boot_id != boot) {
        return false;
    }
    const qint64 start = process_start_ticks(maker.pid);
    if (start == 0) {
        return false;
    }
    return maker.process_start == 0 || maker.process_start == start;
}

} // namespace record
