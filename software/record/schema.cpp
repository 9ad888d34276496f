// The service record's schema, version by version. Every file records its version in
// schema_version (one row); a file is brought from its version to the current one by the
// steps below, in one transaction, and a file of a later version is only read.
//
// Version 1: attempts, one row per attempt at a unit.
//   attempt_id TEXT PRIMARY KEY      a UUID without braces
//   origin TEXT                      window, cli or bench
//   serial TEXT COLLATE NOCASE       compared without case
//   usb_path, revision_before, revision_after, image_revision TEXT ('' when unknown)
//   product INTEGER                  the product type code (Device::Type)
//   verdict TEXT                     upgrade::verdict_key()
//   image_sha256 TEXT                lower-case hex
//   phase TEXT, percent INTEGER      the last transfer phase reached, and how far
//   write_verdict TEXT               NULL until a write ran, else upgrade::write_name()
//   outcome TEXT                     'running' until the attempt ends, then outcome_name();
//                                    a running row whose process is gone becomes 'interrupted'
//   fault TEXT                       upgrade::fault_name()
//   dfu_exit_code INTEGER            NULL when no dfu-util run decided
//   started_at, ended_at INTEGER     milliseconds since the epoch (UTC); ended_at NULL while
//                                    it runs
//   bench, host TEXT; login_user TEXT (NULL when not recorded)
//   program_version, dfu_util_version TEXT
//   pid INTEGER, process_start INTEGER, boot_id TEXT
//                                    the process that made it: its id, its start in clock
//                                    ticks after boot (/proc/PID/stat), and the boot it ran in
//   forwarded TEXT                   pending, forwarded or set_aside
//   forward_reason TEXT              why it was set aside
//   Indexes: by serial and start, by start, the running rows, the pending rows.
//
// Version 2: attempt_log, the log lines of an attempt (attempt_id, line_no, line), removed
//   with their attempt.
#include "schema.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace record::schema {

namespace {

const char* const version_1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE attempts ("
    " attempt_id TEXT PRIMARY KEY NOT NULL,"
    " origin TEXT NOT NULL,"
    " serial TEXT NOT NULL COLLATE NOCASE,"
    " usb_path TEXT NOT NULL DEFAULT '',"
    " product INTEGER NOT NULL DEFAULT 0,"
    " revision_before TEXT NOT NULL DEFAULT '',"
    " revision_after TEXT NOT NULL DEFAULT '',"
    " verdict TEXT NOT NULL,"
    " image_revision TEXT NOT NULL DEFAULT '',"
    " image_sha256 TEXT NOT NULL DEFAULT '',"
    " phase TEXT NOT NULL,"
    " percent INTEGER NOT NULL DEFAULT 0,"
    " write_verdict TEXT,"
    " outcome TEXT NOT NULL,"
    " fault TEXT NOT NULL,"
    " dfu_exit_code INTEGER,"
    " started_at INTEGER NOT NULL,"
    " ended_at INTEGER,"
    " bench TEXT NOT NULL DEFAULT '',"
    " host TEXT NOT NULL DEFAULT '',"
    " login_user TEXT,"
    " program_version TEXT NOT NULL DEFAULT '',"
    " dfu_util_version TEXT NOT NULL DEFAULT '',"
    " pid INTEGER NOT NULL DEFAULT 0,"
    " process_start INTEGER NOT NULL DEFAULT 0,"
    " boot_id TEXT NOT NULL DEFAULT '',"
    " forwarded TEXT NOT NULL DEFAULT 'pending',"
    " forward_reason TEXT)",
    "CREATE INDEX attempts_by_serial ON attempts (serial, started_at)",
    "CREATE INDEX attempts_by_start ON attempts (started_at)",
    "CREATE INDEX attempts_running ON attempts (outcome) WHERE outcome = 'running'",
    "CREATE INDEX attempts_pending ON attempts (started_at) WHERE forwarded = 'pending'",
};

const char* const version_2[] = {
    "CREATE TABLE attempt_log ("
    " attempt_id TEXT NOT NULL REFERENCES attempts (attempt_id) ON DELETE CASCADE,"
    " line_no INTEGER NOT NULL,"
    " line TEXT NOT NULL,"
    " PRIMARY KEY (attempt_id, line_no)) WITHOUT ROWID",
};

template <size_t N> QSqlError run(QSqlDatabase db, const char* const (&statements)[N]) {
    for (const char* statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(statement))) {
            return query.lastError();
        }
    }
    return QSqlError();
}

QSqlError set_version(QSqlDatabase db, int version) {
    QSqlQuery query(db);
    if (!query.exec("DELETE FROM schema_version")) {
        return query.lastError();
    }
    query.prepare("INSERT INTO schema_version (version) VALUES (?)");
    query.addBindValue(version);
    return query.exec() ? QSqlError() : query.lastError();
}

} // namespace

Found read_version(QSqlDatabase db) {
    Found found;
    QSqlQuery tables(db);
    if (!tables.exec("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        found.error = tables.lastError();
        return found;
    }
    QStringList names;
    while (tables.next()) {
        names << tables.value(0).toString();
    }
    if (names.isEmpty()) {
        found.empty = true;
        return found;
    }
    if (!names.contains("schema_version")) {
        found.foreign = true;
        return found;
    }
    QSqlQuery version(db);
    if (!version.exec("SELECT max(version) FROM schema_version") || !version.next()) {
        found.error = version.lastError();
        return found;
    }
    found.version = version.value(0).toInt();
    return found;
}

QSqlError migrate(QSqlDatabase db, int from_version) {
    QSqlError failed;
    if (from_version < 1 && (failed = run(db, version_1)).isValid()) {
        return failed;
    }
    if (from_version < 2 && (failed = run(db, version_2)).isValid()) {
        return failed;
    }
    return set_version(db, current_version);
}

} // namespace record::schema
