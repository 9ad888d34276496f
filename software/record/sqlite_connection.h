#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

namespace record {

// SQLite's primary result codes that the record tells apart (QSqlError::nativeErrorCode()
// carries them as numbers).
namespace sqlite_code {
constexpr int busy = 5;
constexpr int locked = 6;
constexpr int readonly = 8;
constexpr int corrupt = 11;
constexpr int full = 13;
constexpr int cantopen = 14;
constexpr int notadb = 26;
} // namespace sqlite_code

// SQLite's primary code of an error, 0 when it carries none.
int sqlite_error_code(const QSqlError& error);
bool is_busy(const QSqlError& error);
// The file is no SQLite database, or a damaged one.
bool is_damage(const QSqlError& error);

// One connection to one SQLite file, under a name of its own (Qt's connections are kept by
// name, process-wide): made, used and closed in one thread. Every connection waits up to
// busy_timeout_ms for another writer and commits with synchronous=FULL.
class SqliteConnection {
public:
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens an existing file, or creates it when create is set. A read-only connection never
    // writes, nor creates the file.
    bool open(const QString& path, bool read_only, bool create);
    void close();
    bool is_open() const;
    QSqlDatabase database() const;
    QString name() const { return connection_name; }
    QSqlError last_error() const { return error; }

    // Runs body between BEGIN IMMEDIATE and COMMIT: the write lock is taken before the first
    // read, so that no other writer can come between the two (a deferred BEGIN, as
    // QSqlDatabase::transaction() does, fails with SQLITE_BUSY when a read turns into a write).
    // SQLITE_BUSY, at the BEGIN, in the body or at the COMMIT, rolls back and runs the whole
    // body again, for up to retry_ms; any other error rolls back and ends it. body returns the
    // error that makes it roll back, an invalid QSqlError to commit; it must not keep a
    // QSqlQuery past its return.
    using Body = std::function<QSqlError(QSqlDatabase&)>;
    bool write(const Body& body, int retry_ms = 30000);

    // Runs one statement that returns nothing; false with last_error() set otherwise.
    bool exec(const QString& statement);

    static constexpr int busy_timeout_ms = 5000;

private:
    QString connection_name;
    QSqlError error;
    bool read_only = false;
};

} // namespace record
