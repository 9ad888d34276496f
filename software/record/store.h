#pragma once

#include "entry.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The local service record: a SQLite file with one row per attempt, written by every window
// and command line of this user, many at once (WAL, a busy timeout, every write in BEGIN
// IMMEDIATE and tried again while another writer holds the file). Its rows are also the
// outbox of the shared record (forwarder.h).
class QSqlQuery;

namespace record {

struct OpenStatus {
    enum class State {
        closed,    // not opened
        ready,     // read and written
        read_only, // read, never written: see problem
        unusable,  // neither read nor written, and left as it is: see problem
    };
    enum class Problem {
        none,
        newer_schema,     // made by a later version of the tool: read only
        not_writable,     // this user may not write the file (or its folder)
        corrupt,          // not an SQLite file, or a damaged one
        foreign,          // an SQLite file of something else
        migration_failed, // bringing it to this version failed; it is as it was
        cannot_open,      // the file or its folder cannot be made or opened
    };
    State state = State::closed;
    Problem problem = Problem::none;
    int file_version = 0; // the schema version found in the file
    bool created = false; // the file was made by this open
    bool migrated = false;
    QString message; // for the user; names no absolute path but under "~"

    bool readable() const { return state == State::ready || state == State::read_only; }
    bool writable() const { return state == State::ready; }
};

struct HistoryFilter {
    QString serial;  // any case; empty: every unit
    QDateTime since; // started at or after; null: no bound
    QDateTime until; // started before; null: no bound
    int limit = 0;   // the newest so many; 0: all
};

class SqliteConnection;

// The history's statement: SELECT record_columns (row_entry.h) FROM attempts, newest first,
// with the filter's :serial, :since and :until to bind. history_where() and history_tail() are
// its parts.
QString history_statement(const HistoryFilter& filter);
QString history_where(const HistoryFilter& filter);
QString history_tail(const HistoryFilter& filter);

// A running row is under way while its process runs, or while its unit's lock is held (a write
// goes on in a dfu-util that outlives the program that started it); true once neither holds.
bool has_ended(const Entry& entry);

// Opened and used in one thread (its connection is that thread's); each thread or process
// that records opens a Store of its own.
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens the record at path, creating it (and its folder, 0700) when missing, or bringing
    // an earlier version's file to this one. A file that is not the record's, damaged, or of
    // a later version is never written, moved or removed. Running rows whose process has gone
    // are marked interrupted.
    OpenStatus open(const QString& path);
    OpenStatus status() const { return state; }
    void close();

    // A new row for an attempt under way: outcome running.
    bool begin(const upgrade::Attempt& attempt, const Context& context);
    // The row again with the attempt as it stands (still running unless finished()).
    bool update(const upgrade::Attempt& attempt);
    // The row of a finished attempt; false for one not finished() or never begun.
    bool finish(const upgrade::Attempt& attempt);
    // Appends log lines to an attempt's row.
    bool add_log_lines(const QString& attempt_id, const QStringList& lines);

    // Newest first. A running row whose process has gone, its unit's lock free, reads as
    // interrupted.
    std::vector<Entry> history(const HistoryFilter& filter = {}) const;
    // One attempt by its id, or by the start of it when only one id starts so.
    std::optional<Entry> show(const QString& id) const;
    QStringList log_lines(const QString& attempt_id) const;
    // Rows not yet in the shared record nor set aside.
    int pending_count() const;

    // For the forwarder: finished rows not yet forwarded, the oldest first; after the running
    // rows whose process has gone are marked interrupted.
    std::vector<Entry> take_pending(int limit);
    bool mark_forwarded(const QStringList& attempt_ids);
    bool set_aside(const QString& attempt_id, const QString& reason);
    // Rows set aside become pending again (once the shared record has been put right).
    int requeue_set_aside();
    // Marks running rows whose process has gone interrupted; how many.
    int settle_interrupted();

    // Why the last call failed.
    QString last_error() const { return error; }

private:
    bool write(const std::function<QSqlError(QSqlDatabase&)>& body);
    std::vector<Entry> select(const QString& where, const std::function<void(QSqlQuery&)>& bind,
                              const QString& tail) const;
    void note_failure(const QSqlError& failure) const;
    OpenStatus fail(OpenStatus::Problem problem, const QString& message);

    // Prepared reads by their text, kept while the connection is open: a history shown again and
    // again is compiled once.
    QSqlQuery* prepared(const QString& statement, QSqlError* failure) const;

    std::unique_ptr<SqliteConnection> connection;
    mutable std::map<QString, std::unique_ptr<QSqlQuery>> statements;
    OpenStatus state;
    QString file;
    mutable QString error;
};

} // namespace record
