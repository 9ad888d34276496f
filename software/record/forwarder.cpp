/*
 * Copies the pending rows of the local store into a PostgreSQL table and notes their fate in the
 * store. Forwarder::forward_pending takes a batch, connects if needed, inserts the batch as one
 * statement and then marks it forwarded; a batch refused for its rows is sent again row by row.
 * The deadline is checked before each batch and also set as the server's statement_timeout and in
 * a SocketCutter. Marking follows the insert, so a failure in between sends rows twice, which ON
 * CONFLICT DO NOTHING absorbs. ForwardJob runs one such call in a thread and passes the result
 * back under a lock.
 */
#include "forwarder.h"

#include "attempt_names.h"
#include "conninfo.h"
#include "formats.h"
#include "libpq_calls.h"
#include "shared_table_sql.h"
#include "store.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace record {

namespace {

const QString table = "velanto_attempts";
// row_values gives its values in this same order, and insert_of pairs the two by position alone,
// so a column is added or moved in both places.
const QString insert_columns =
    "attempt_id, origin, serial, usb_path, product, product_code, revision_before, "
    "revision_after, image_revision, image_sha256, verdict, phase, percent, write_verdict, "
    "outcome, fault, dfu_exit_code, started_at, ended_at, bench, host, login_user, "
    "program_version, dfu_util_version";

// The connection parameters that QSqlDatabase takes by setters, which quote them; the others
// go as connect options.
const QStringList set_by_setters = {"host", "dbname", "user", "port"};

QString unique_name() {
    // Qt keeps its connections by name for the whole process, so two Forwarders at work need
    // different names. The increment is atomic, and the first name ends in 1.
    static QAtomicInteger<quint64> counter;
    return QString("velanto-shared-%1-%2").arg(::getpid()).arg(++counter);
}

// A row's values in insert_columns' order; a null QVariant is NULL.
QVector<QVariant> row_values(const Entry& entry) {
    const upgrade::Attempt& a = entry.attempt;
    const Context& c = entry.context;
    // Empty text has two treatments. or_null turns it into NULL; for usb_path, bench, host and the
    // two versions a null QString is replaced by "", because Qt 5 counts a QVariant of a null
    // QString as null and NULL would be sent.
    auto or_null = [](const QString& text) {
        return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
    };
    return {
        a.attempt_id,
        upgrade::origin_name(a.origin),
        a.serial,
        QVariant(a.usb_path.isNull() ? QString("") : a.usb_path),
        Device::to_QString(a.product),
        int(a.product),
        or_null(a.revision_before),
        or_null(a.revision_after),
        or_null(a.image_revision),
        or_null(QString::fromLatin1(a.image_sha256.toHex())),
        upgrade::verdict_key(a.verdict),
        upgrade::phase_name(a.phase),
        a.percent,
        a.write ? QVariant(upgrade::write_name(*a.write)) : QVariant(QVariant::String),
        outcome_word(a),
        upgrade::fault_name(a.fault),
        a.dfu_exit_code ? QVariant(*a.dfu_exit_code) : QVariant(QVariant::Int),
        or_null(iso_utc(a.started_at)),
        or_null(iso_utc(a.ended_at)),
        QVariant(c.bench.isNull() ? QString("") : c.bench),
        QVariant(c.host.isNull() ? QString("") : c.host),
        or_null(c.user),
        QVariant(c.program_version.isNull() ? QString("") : c.program_version),
        QVariant(c.dfu_util_version.isNull() ? QString("") : c.dfu_util_version),
    };
}

bool is_row_refusal(const QString& sqlstate) {
    // A missing table or column is the server's set-up, not the row's: the row waits.
    if (sqlstate == "42P01" || sqlstate == "42703") {
        return false;
    }
    // Class 23 holds the integrity violations: "23514", a failed check constraint, counts as a
    // refusal of the row.
    return sqlstate.startsWith("23") || sqlstate.startsWith("42");
}

// The connection is gone or the server did not answer in time.
bool is_connection_loss(const QString& sqlstate) {
    // The state is empty when the error carries no report from the server, as with the errors that
    // run() makes itself.
    return sqlstate.isEmpty() || sqlstate.startsWith("08") || sqlstate == "57014" ||
           sqlstate.startsWith("57P");
}

QString reason_of(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    const QString text = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                  : error.databaseText().trimmed();
    return state.isEmpty() ? shown_log_line(text)
                           : "SQLSTATE " + state + ": " + shown_log_line(text);
}

// Cuts a connection's socket at a deadline, so that a statement that waits on a silent server
// returns then. The socket is named while the connection is open and withdrawn before it is
// closed, under the same lock, so that no other file that later gets its number is cut.
class SocketCutter {
public:
    explicit SocketCutter(QDeadlineTimer deadline) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::nanoseconds(qMax<qint64>(0, deadline.remainingTimeNSecs()));
        watcher = std::thread([this, until] {
            std::unique_lock<std::mutex> lock(mutex);
            // wait_until returns false only when the time came with over still unset, so a call
            // that ends early cuts nothing. The shutdown wakes a blocked read but leaves the
            // descriptor open, so that libpq still closes its own socket.
            if (!woken.wait_until(lock, until, [this] { return over; }) && socket >= 0) {
                ::shutdown(socket, SHUT_RDWR);
                was_cut = true;
            }
        });
    }
    ~SocketCutter() {
        {
            // Without the lock the watcher could miss the change between testing over and going to
            // sleep, and join() would then last until the deadline.
            std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        woken.notify_all();
        watcher.join();
    }
    void watch(int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        socket = fd;
    }
    bool cut() {
        std::lock_guard<std::mutex> lock(mutex);
        return was_cut;
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    int socket = -1;
    bool over = false;
    bool was_cut = false;
    std::thread watcher;
};

} // namespace

QString kind_name(ForwardResult::Kind kind) {
    switch (kind) {
    case ForwardResult::Kind::done:
        return "done";
    case ForwardResult::Kind::deadline:
        return "deadline";
    case ForwardResult::Kind::unreachable:
        return "unreachable";
    case ForwardResult::Kind::refused:
        return "refused";
    case ForwardResult::Kind::not_set_up:
        return "not_set_up";
    case ForwardResult::Kind::local_failed:
        return "local_failed";
    }
    return QString();
}

// The store and the connection outlive a call of forward_pending, so that the next call can use
// them again; both are opened when first needed.
struct Forwarder::Private {
    QString record_path;
    Settings settings;
    ConnInfo target;
    QString setup_problem;

    Store store;
    bool store_open = false;

    QString connection_name = unique_name();
    bool connected = false;
    // Points to the local SocketCutter of a running forward_pending and is null otherwise; close()
    // withdraws the socket through it.
    SocketCutter* cutter = nullptr;

    // The false keeps Qt from opening the connection as a side effect of looking it up; opening is
    // left to connect().
    QSqlDatabase database() const { return QSqlDatabase::database(connection_name, false); }

    int socket() const {
        const QVariant handle = database().driver()->handle();
        // What the handle holds depends on the driver, so its type name is checked before the
        // cast. The -1 tells SocketCutter that there is nothing to cut.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0) {
            return -1;
        }
        PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
        return connection ? connection_socket(connection) : -1;
    }

    bool connection_ok() const {
        const QVariant handle = database().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0) {
            return false;
        }
        PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
        return connection && connection_status_ok(connection) && database().isOpen();
    }

    void close() {
        if (cutter) {
            cutter->watch(-1);
        }
        if (QSqlDatabase::contains(connection_name)) {
            {
                // db lives in a block of its own because removeDatabase warns that the connection
                // is still in use while a QSqlDatabase copy of it exists.
                QSqlDatabase db = database();
                db.close();
            }
            QSqlDatabase::removeDatabase(connection_name);
        }
        connected = false;
    }

    // Connects within libpq's connect_timeout; the reason it could not, or empty.
    QString connect(ForwardResult::Kind* kind) {
        if (connected && connection_ok()) {
            return QString();
        }
        close();
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection_name);
            if (!db.isValid()) {
                *kind = ForwardResult::Kind::not_set_up;
                failure = "Qt's PostgreSQL driver is not installed (Debian: libqt5sql5-psql).";
            } else {
                QStringList options;
                // A key without a setter, such as sslmode, goes on as a quoted option:
                // sslmode='require'. A connect_timeout in the setting is passed over, and
                // connect_timeout_s is used instead.
                for (const auto& [key, value] : target.parameters) {
                    if (key == "host") {
                        db.setHostName(value);
                    } else if (key == "dbname") {
                        db.setDatabaseName(value);
                    } else if (key == "user") {
                        db.setUserName(value);
                    } else if (key == "port") {
                        db.setPort(value.toInt());
                    } else if (key != "connect_timeout") {
                        ConnInfo one;
                        one.set(key, value);
                        options << one.text();
                    }
                }
                options << QString("connect_timeout=%1").arg(connect_timeout_s);
                db.setConnectOptions(options.join(' '));
                if (db.open()) {
                    connected = true;
                } else {
                    *kind = ForwardResult::Kind::unreachable;
                    failure = shown_log_line(db.lastError().text().trimmed());
                }
            }
        }
        // This stands after the block above so that db is out of scope when close() removes the
        // connection.
        if (!connected) {
            close();
        }
        return failure;
    }

    // Makes the table where it is missing and this role may; whatever fails here shows at the
    // insert.
    void make_table_if_may() {
        QSqlQuery query(database());
        // to_regclass gives NULL for a missing table instead of an error, so the first column is
        // true just when the table has to be made.
        if (query.exec(QString("SELECT to_regclass('%1') IS NULL, "
                               "has_schema_privilege(current_schema(), 'CREATE')")
                           .arg(table)) &&
            query.next() && query.value(0).toBool() && query.value(1).toBool()) {
            query.finish();
            QSqlQuery make(database());
            make.exec(QString::fromUtf8(shared_table_sql));
        }
    }

    QString literal(const QVariant& value) const {
        // The field takes the QVariant's type, and the driver chooses the SQL form by it: a null
        // becomes NULL, and text is quoted with its quotes escaped.
        QSqlField field(QString(), value.type());
        field.setValue(value);
        return database().driver()->formatValue(field);
    }

    // The range from up to from + count must lie within rows, and count must be at least 1, since
    // VALUES without a tuple is not valid SQL.
    QString insert_of(const std::vector<Entry>& rows, size_t from, size_t count) const {
        QStringList tuples;
        for (size_t i = from; i < from + count; ++i) {
            QStringList values;
            for (const QVariant& value : row_values(rows[i])) {
                values << literal(value);
            }
            tuples << "(" + values.join(',') + ")";
        }
        // One arg() call with three texts replaces all the markers in a single pass. With chained
        // calls, a "%3" inside a row's value would be taken for a marker.
        return QString("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (attempt_id) DO NOTHING")
            .arg(table, insert_columns, tuples.join(','));
    }

    // Runs one statement; its error, invalid only when it ran. A connection that the driver
    // closed after a failure fails every statement, without an error of its own.
    QSqlError run(const QString& statement) {
        QSqlDatabase db = database();
        if (!db.isOpen()) {
            return QSqlError("the connection is closed", QString(), QSqlError::ConnectionError);
        }
        QSqlQuery query(db);
        if (query.exec(statement)) {
            return QSqlError();
        }
        const QSqlError error = query.lastError();
        return error.isValid()
                   ? error
                   : QSqlError("the statement failed", QString(), QSqlError::ConnectionError);
    }
};

// A problem with the settings is kept rather than reported here; forward_pending returns it as
// not_set_up before it touches the store or the server.
Forwarder::Forwarder(const QString& record_path, const Settings& settings)
    : d(std::make_unique<Private>()) {
    d->record_path = record_path;
    d->settings = settings;
    if (!settings.ok()) {
        d->setup_problem = settings.message;
    } else if (!settings.has_shared()) {
        d->setup_problem = "No shared record is set ([record] shared=).";
    } else {
        d->target = parse_conninfo(settings.shared);
        if (!d->target.valid()) {
            d->setup_problem = "The shared record's setting does not read: " + d->target.error;
        }
        for (const auto& [key, value] : d->target.parameters) {
            // Qt passes connect options on with every ";" made a space.
            if (!set_by_setters.contains(key) && value.contains(';')) {
                d->setup_problem =
                    QString("The shared record's setting %1= holds a \";\", which cannot be "
                            "passed on.")
                        .arg(key);
            }
        }
    }
}

Forwarder::~Forwarder() {
    disconnect();
}

void Forwarder::disconnect() {
    d->close();
}

ForwardResult Forwarder::forward_pending(QDeadlineTimer deadline) {
    ForwardResult result;
    if (!d->setup_problem.isEmpty()) {
        result.kind = ForwardResult::Kind::not_set_up;
        result.error = d->setup_problem;
        return result;
    }
    if (!d->store_open) {
        const OpenStatus opened = d->store.open(d->record_path);
        if (!opened.writable()) {
            result.kind = ForwardResult::Kind::local_failed;
            result.error = opened.message;
            return result;
        }
        d->store_open = true;
    }
    const QString where = d->target.description();
    SocketCutter cutter(deadline);
    d->cutter = &cutter;
    auto stop = [&](ForwardResult::Kind kind, const QString& error) {
        result.kind = kind;
        result.error = error;
    };
    // Local to the call on purpose of the reused connection: it still carries the limit of an
    // earlier call, so each call sets its own before its first insert.
    bool statement_timeout_set = false;
    // The loop goes round again only after each row of the batch was marked forwarded or set
    // aside. The other paths break, so a row that stays pending is not tried endlessly.
    while (true) {
        if (deadline.hasExpired()) {
            stop(ForwardResult::Kind::deadline, "The time for forwarding ran out.");
            break;
        }
        const std::vector<Entry> rows = d->store.take_pending(batch_rows);
        if (!d->store.last_error().isEmpty() && rows.empty() && !d->store.status().writable()) {
            stop(ForwardResult::Kind::local_failed, d->store.last_error());
            break;
        }
        if (rows.empty()) {
            break;
        }
        if (!d->connected || !d->connection_ok()) {
            ForwardResult::Kind kind = ForwardResult::Kind::unreachable;
            const QString failure = d->connect(&kind);
            if (!failure.isEmpty()) {
                stop(
                    kind,
                    QString("The shared record (%1) could not be reached: %2").arg(where, failure));
                break;
            }
            // The socket is named before make_table_if_may, whose statements on a new connection
            // run before statement_timeout is set.
            cutter.watch(d->socket());
            d->make_table_if_may();
        } else {
            cutter.watch(d->socket());
        }
        if (!statement_timeout_set) {
            // The server gives up on a statement it cannot finish by the deadline.
            const qint64 left = qMax<qint64>(100, deadline.remainingTime());
            // left is at least 100 ms because PostgreSQL reads a statement_timeout of 0 as no
            // limit at all.
            const QSqlError unset = d->run(QString("SET statement_timeout = %1").arg(left));
            if (unset.isValid()) {
                d->close();
                stop(cutter.cut() ? ForwardResult::Kind::deadline
                                  : ForwardResult::Kind::unreachable,
                     QString("The shared record (%1) stopped answering: %2")
                         .arg(where, cutter.cut() ? QString("no answer by the deadline")
                                                  : reason_of(unset)));
                break;
            }
            statement_timeout_set = true;
        }
        const QSqlError failed = d->run(d->insert_of(rows, 0, rows.size()));
        if (!failed.isValid()) {
            QStringList ids;
            for (const Entry& entry : rows) {
                ids << entry.attempt.attempt_id;
            }
            // Rows that the shared table already held count as forwarded too, since DO NOTHING
            // raises no error for them.
            if (!d->store.mark_forwarded(ids)) {
                stop(ForwardResult::Kind::local_failed, d->store.last_error());
                break;
            }
            result.forwarded += rows.size();
            continue;
        }
        const QString state = failed.nativeErrorCode();
        // This test comes before the one for refused rows: a statement that was cut or lost its
        // connection says nothing about its rows, which stay pending for a later call.
        if (cutter.cut() || is_connection_loss(state) || !d->connection_ok()) {
            d->close();
            stop(cutter.cut() ? ForwardResult::Kind::deadline : ForwardResult::Kind::unreachable,
                 QString("The shared record (%1) stopped answering: %2")
                     .arg(where,
                          cutter.cut() ? QString("no answer by the deadline") : reason_of(failed)));
            break;
        }
        // "42P01", a missing table, ends here as refused: sending the rows one by one would fail
        // in the same way, and they stay pending.
        if (!is_row_refusal(state)) {
            stop(ForwardResult::Kind::refused,
                 QString("The shared record (%1) refused the rows: %2")
                     .arg(where, reason_of(failed)));
            break;
        }
        // Some row of the batch is refused: each alone tells which.
        bool go_on = true;
        // A failed INSERT stores none of its rows, so sending them again is harmless. With three
        // rows of which the second breaks a constraint, the first and third are marked forwarded
        // and the second is set aside with its reason: forwarded grows by 2, set_aside by 1, and
        // the outer loop takes the next batch.
        for (size_t i = 0; i < rows.size() && go_on; ++i) {
            const QSqlError one = d->run(d->insert_of(rows, i, 1));
            const QString id = rows[i].attempt.attempt_id;
            if (!one.isValid()) {
                go_on = d->store.mark_forwarded({id});
                result.forwarded += go_on ? 1 : 0;
            } else if (is_row_refusal(one.nativeErrorCode())) {
                go_on = d->store.set_aside(id, reason_of(one));
                result.set_aside += go_on ? 1 : 0;
            } else {
                go_on = false;
                if (cutter.cut() || is_connection_loss(one.nativeErrorCode())) {
                    d->close();
                }
                stop(cutter.cut() ? ForwardResult::Kind::deadline
                                  : ForwardResult::Kind::unreachable,
                     QString("The shared record (%1) stopped answering: %2")
                         .arg(where, reason_of(one)));
            }
        }
        if (!go_on) {
            // A failed store call leaves kind as it was, while the branch for other server errors
            // has already called stop(). The test keeps that reason from being overwritten.
            if (result.kind == ForwardResult::Kind::done) {
                stop(ForwardResult::Kind::local_failed, d->store.last_error());
            }
            break;
        }
    }
    // A healthy connection stays open for the next call; one that was cut or has failed is closed
    // here.
    if (d->connected && (cutter.cut() || !d->connection_ok())) {
        d->close();
    }
    // The cutter ends with this call while the connection may live on, so the pointer is cleared
    // before a later close() could reach a destroyed object.
    cutter.watch(-1);
    d->cutter = nullptr;
    result.pending = d->store.pending_count();
    result.error = shown_log_line(result.error);
    return result;
}

ForwardJob::ForwardJob(const QString& record_path_, const Settings& settings_, QObject* parent)
    : QObject(parent), record_path(record_path_), settings(settings_) {
    // Registered so that a ForwardResult can travel through queued signal connections.
    qRegisterMetaType<record::ForwardResult>();
}

// The job and the thread's function each hold this by shared_ptr, so a thread that outlasts its
// job still has somewhere to write.
struct ForwardJob::Shared {
    QMutex mutex;
    ForwardResult result;
};

ForwardJob::~ForwardJob() {
    if (!thread) {
        return;
    }
    // The forwarding ends by its deadline; a moment more for the cut connection to close.
    if (thread->wait(QDeadlineTimer(qMax<qint64>(0, running_until.remainingTime()) + 500))) {
        delete thread;
    } else {
        // Still in a name look-up that no timeout bounds: it is left to end on its own, and
        // holds nothing of this object.
        thread->disconnect();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    }
}

bool ForwardJob::start(int deadline_ms) {
    if (is_running()) {
        return false;
    }
    // The earlier thread has ended, as is_running() was false; on the first start this deletes
    // null. Each run gets a new Shared, so no earlier result shows through.
    delete thread;
    running_until = QDeadlineTimer(deadline_ms);
    shared = std::make_shared<Shared>();
    const QString path = record_path;
    const Settings given = settings;
    const QDeadlineTimer until = running_until;
    thread = QThread::create([shared = shared, path, given, until] {
        ForwardResult result;
        {
            // Qt allows a database connection to be used only in the thread that made it, so the
            // Forwarder is built, used and destroyed here. The block closes the connection before
            // the result is published.
            Forwarder forwarder(path, given);
            result = forwarder.forward_pending(until);
        }
        QMutexLocker lock(&shared->mutex);
        shared->result = result;
    });
    // With this as the context object the function runs in the job's own thread, and it is dropped
    // when the job is destroyed.
    connect(thread, &QThread::finished, this, [this] { emit finished(result()); });
    thread->start();
    return true;
}

bool ForwardJob::is_running() const {
    return thread && thread->isRunning();
}

bool ForwardJob::wait(QDeadlineTimer deadline) {
    return !thread || thread->wait(deadline);
}

ForwardResult ForwardJob::result() const {
    // Before the first start, and while a run is still under way, the caller gets a default
    // ForwardResult.
    if (!shared) {
        return ForwardResult();
    }
    QMutexLocker lock(&shared->mutex);
    return shared->result;
}

} // namespace record
