/*
 * Opens one SQLite file as a named Qt connection and runs statements and write transactions on it.
 * Nothing but close() works until open() has succeeded, and a second open() closes the first. The
 * last failure is kept in one error field, and its primary code decides whether write() tries
 * again or gives up.
 */
#include "sqlite_connection.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <unistd.h>

namespace record {

namespace {

QString unique_connection_name() {
    // The process id and an atomic counter keep names apart between threads: in process 4711 the
    // first ends in -4711-1, the next in -4711-2.
    static QAtomicInteger<quint64> counter;
    return QString("velanto-record-%1-%2").arg(::getpid()).arg(++counter);
}

} // namespace

int sqlite_error_code(const QSqlError& error) {
    bool number = false;
    // 517 & 0xff is 5, so a stale snapshot counts as busy too. An error without a numeric code
    // gives 0, which matches none of the named codes.
    const int code = error.nativeErrorCode().toInt(&number);
    // An extended code (SQLITE_BUSY_SNAPSHOT is 517) holds the primary one in its low byte.
    return number ? (code & 0xff) : 0;
}

bool is_busy(const QSqlError& error) {
    const int code = sqlite_error_code(error);
    return code == sqlite_code::busy || code == sqlite_code::locked;
}

bool is_damage(const QSqlError& error) {
    const int code = sqlite_error_code(error);
    return code == sqlite_code::corrupt || code == sqlite_code::notadb;
}

SqliteConnection::SqliteConnection() : connection_name(unique_connection_name()) {}

SqliteConnection::~SqliteConnection() {
    close();
}

bool SqliteConnection::open(const QString& path, bool read_only_, bool create) {
    close();
    read_only = read_only_;
    // The inner block ends the QSqlDatabase handle before close() below removes the connection; Qt
    // wants no handle left at that point.
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection_name);
        QString options = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout_ms);
        if (read_only) {
            db.setDatabaseName(path);
            options += ";QSQLITE_OPEN_READONLY";
        } else if (create) {
            db.setDatabaseName(path);
        } else {
            // Qt opens with SQLITE_OPEN_CREATE; a file name in URI form with mode=rw does not
            // make a file that has gone meanwhile.
            db.setDatabaseName("file:" + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) +
                               "?mode=rw");
            options += ";QSQLITE_OPEN_URI";
        }
        db.setConnectOptions(options);
        opened = db.open();
        if (!opened) {
            error = db.lastError();
        }
    }
    // Both settings belong to the connection and not to the file, so they are made at each open.
    // Without foreign_keys, SQLite would ignore the cascade from attempts to attempt_log.
    if (opened && !read_only) {
        opened = exec("PRAGMA synchronous=FULL") && exec("PRAGMA foreign_keys=ON");
    }
    if (!opened) {
        close();
    }
    return opened;
}

void SqliteConnection::close() {
    if (!QSqlDatabase::contains(connection_name)) {
        return;
    }
    {
        // The false keeps Qt from opening a closed connection just to hand it over.
        QSqlDatabase db = QSqlDatabase::database(connection_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_name);
}

bool SqliteConnection::is_open() const {
    return QSqlDatabase::contains(connection_name) &&
           QSqlDatabase::database(connection_name, false).isOpen();
}

QSqlDatabase SqliteConnection::database() const {
    return QSqlDatabase::database(connection_name, false);
}

bool SqliteConnection::exec(const QString& statement) {
    QSqlQuery query(database());
    if (!query.exec(statement)) {
        error = query.lastError();
        return false;
    }
    return true;
}

bool SqliteConnection::write(const Body& body, int retry_ms) {
    if (read_only) {
        error = QSqlError("The record is open read only", QString(), QSqlError::ConnectionError,
                          QString::number(sqlite_code::readonly));
        return false;
    }
    QSqlDatabase db = database();
    // The deadline is looked at only after a failed round, so body gets at least one try at the
    // lock even with retry_ms at 0.
    const QDeadlineTimer deadline(retry_ms);
    int pause_ms = 1;
    for (;;) {
        QSqlError failure;
        bool done = false;
        {
            QSqlQuery begin(db);
            if (!begin.exec("BEGIN IMMEDIATE")) {
                failure = begin.lastError();
            }
        }
        if (!failure.isValid()) {
            failure = body(db);
            if (!failure.isValid()) {
                QSqlQuery commit(db);
                if (commit.exec("COMMIT")) {
                    done = true;
                } else {
                    failure = commit.lastError();
                }
            }
            // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN would
            // fail inside it. The result is ignored, since SQLite may already have rolled back by
            // itself.
            if (!done) {
                QSqlQuery rollback(db);
                rollback.exec("ROLLBACK");
            }
        }
        if (done) {
            error = QSqlError();
            return true;
        }
        error = failure;
        if (!is_busy(failure) || deadline.hasExpired()) {
            return false;
        }
        // Another writer holds the lock past the busy timeout (or SQLite did not wait, as
        // during a WAL recovery): try again shortly.
        QThread::msleep(pause_ms);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms.
        pause_ms = qMin(pause_ms * 2, 50);
    }
}

} // namespace record
