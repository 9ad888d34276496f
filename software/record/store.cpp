/*
 * Keeps upgrade attempts as rows of an SQLite file and reads them back as entries. open() checks
 * the file, brings its schema up to date and settles the state that later reads and writes consult
 * first. Writes go through write(), which runs them as one transaction; entries are read through
 * select(), which also recognises running attempts whose process has gone. A row is made by
 * begin(), changed by update() or finish(), and then handed out by take_pending() until it is
 * marked as forwarded or set aside. Damage found at any of these steps closes the store.
 */
#include "store.h"

#include "attempt_names.h"
#include "record_settings.h"
#include "row_entry.h"
#include "schema.h"
#include "sqlite_connection.h"
#include "unit_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QtEndian>
#include <unistd.h>

namespace record {

namespace {

// The SQL below and the partial index in the schema spell 'running' out, so a change of this word
// has to reach them as well.
const QString running_word = QString::fromLatin1(running_outcome);
const QString columns = QString::fromLatin1(record_columns);

// An invalid time becomes a typed null, which is stored as NULL and read back as an invalid
// QDateTime.
QVariant msecs(const QDateTime& moment) {
    return moment.isValid() ? QVariant(moment.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

// Qt binds a null QString as NULL: the text columns that are never NULL take it as ''.
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QString("")) : QVariant(value);
}

QVariant text_or_null(const QString& text) {
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

// A row as Qt SQL hands it, for entry_of_row().
struct QtRow {
    // Only a reference: the values are those of the query's current row, and change with its
    // next().
    const QSqlQuery& query;
    QString text(int i) const { return query.value(i).toString(); }
    qint64 number(int i) const { return query.value(i).toLongLong(); }
    bool is_null(int i) const { return query.isNull(i); }
};

} // namespace

// Decides whether a row still marked running belongs to an attempt that is over. A live process
// settles it at once; otherwise the unit's lock is asked, and a lock held elsewhere keeps the
// attempt running. Without a serial there is no lock to ask, so the missing process is enough.
bool has_ended(const Entry& entry) {
    if (!entry.running() || process_still_runs(entry.context)) {
        return false;
    }
    if (entry.attempt.serial.isEmpty()) {
        return true;
    }
    support::UnitLock lock(entry.attempt.serial);
    if (!lock.try_lock()) {
        // When the lock could not even be made it tells nothing about the unit, and the missing
        // process decides alone.
        return lock.could_not_be_made();
    }
    // The lock was taken only as a test; it is given back at once so that work on the unit can
    // begin.
    lock.unlock();
    return true;
}

namespace {

// Fills the placeholders that the INSERT of begin() and the UPDATE of update() have in common, so
// a new attempt column needs a change in both statements and here. With running set, the row gets
// the outcome 'running' and a NULL end, whatever the attempt itself holds.
void bind_attempt(QSqlQuery& query, const upgrade::Attempt& a, bool running) {
    query.bindValue(":attempt_id", text(a.attempt_id));
    query.bindValue(":origin", upgrade::origin_name(a.origin));
    query.bindValue(":serial", text(a.serial));
    query.bindValue(":usb_path", text(a.usb_path));
    query.bindValue(":product", int(a.product));
    query.bindValue(":revision_before", text(a.revision_before));
    query.bindValue(":revision_after", text(a.revision_after));
    query.bindValue(":verdict", upgrade::verdict_key(a.verdict));
    query.bindValue(":image_revision", text(a.image_revision));
    query.bindValue(":image_sha256", text(QString::fromLatin1(a.image_sha256.toHex())));
    query.bindValue(":phase", upgrade::phase_name(a.phase));
    query.bindValue(":percent", a.percent);
    // NULL says that no write ran; entry_of_row() then leaves the optional unset.
    query.bindValue(":write_verdict",
                    a.write ? QVariant(upgrade::write_name(*a.write)) : QVariant(QVariant::String));
    query.bindValue(":outcome", running ? running_word : upgrade::outcome_name(a.outcome));
    query.bindValue(":fault", upgrade::fault_name(a.fault));
    query.bindValue(":dfu_exit_code",
                    a.dfu_exit_code ? QVariant(*a.dfu_exit_code) : QVariant(QVariant::Int));
    query.bindValue(":started_at", msecs(a.started_at));
    query.bindValue(":ended_at", running ? QVariant(QVariant::LongLong) : msecs(a.ended_at));
}

// An error of the store's own making, for a body to return. It carries no SQLite code, so it is
// neither busy nor damage: the transaction is rolled back, not tried again, and the store stays
// open.
QSqlError refusal(const QString& text) {
    return QSqlError(text, QString(), QSqlError::StatementError);
}

// The header of an SQLite file (its first 100 bytes): the magic text, a page size that is a
// power of two from 512 to 65536, and, where the header's page count is current, no fewer
// bytes than it names. Anything else is no record to open.
bool header_is_sound(const QString& path, qint64 size) {
    QFile file(path);
    if (size < 100 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray header = file.read(100);
    // The length is given because the magic text includes its closing zero byte, which a plain C
    // string would drop.
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    quint32 page_size = qFromBigEndian<quint16>(bytes + 16);
    // 65536 does not fit the 16-bit field, so the format writes it as 1.
    if (page_size == 1) {
        page_size = 65536;
    }
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not.
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) {
        return false;
    }
    const quint32 change_counter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    const quint32 valid_for = qFromBigEndian<quint32>(bytes + 92);
    // The page count holds only if the change counter still equals the one noted beside it. With
    // 10 pages of 4096 bytes, a file of 36864 bytes is short of the 40960 it should have. The
    // product is taken in 64 bits because it can pass the 32-bit range.
    if (pages != 0 && valid_for == change_counter && qint64(pages) * page_size > size) {
        return false;
    }
    return size % page_size == 0;
}

QString damaged(const QString& shown) {
    return QString("The service record %1 is damaged or no SQLite file; it is left as it is. "
                   "Move it away to start a new record.")
        .arg(shown);
}

// Asked before opening, so that a file this user cannot change is opened read only from the start.
// access() judges by the real user id, not the effective one.
bool may_write_here(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // SQLite keeps its -wal and -shm files beside the record.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

} // namespace

// The words stored in the forwarded column. entry_of_row() compares with the same spellings and
// takes any other word as pending, so both places must change together.
QString forwarded_name(Forwarded state) {
    switch (state) {
    case Forwarded::pending:
        return "pending";
    case Forwarded::forwarded:
        return "forwarded";
    case Forwarded::set_aside:
        return "set_aside";
    }
    return QString();
}

// An attempt that has not finished has no outcome name of its own, so it shows the word that its
// row holds.
QString outcome_word(const upgrade::Attempt& attempt) {
    return attempt.finished() ? upgrade::outcome_name(attempt.outcome) : running_word;
}

Store::Store() = default;
Store::~Store() {
    close();
}

void Store::close() {
    // The cached queries belong to the connection and have to be destroyed before it; close() and
    // fail() both keep this order.
    statements.clear();
    connection.reset();
    state = OpenStatus();
}

// Ends every failed open(), and also a store found damaged later. The connection is dropped, so
// nothing may use it or a cached query afterwards. The file's version outlives the reset of the
// state, so the caller can still report it.
OpenStatus Store::fail(OpenStatus::Problem problem, const QString& message) {
    statements.clear();
    connection.reset();
    const int version = state.file_version;
    state = OpenStatus();
    state.state = OpenStatus::State::unusable;
    state.problem = problem;
    state.file_version = version;
    state.message = message;
    error = message;
    return state;
}

// Ends in one of three states: ready, read_only or unusable. The checks go from the cheapest to
// those that need SQLite, and nothing is written into an existing file until it has proved to be
// empty or a record of a known version.
OpenStatus Store::open(const QString& path) {
    close();
    file = path;
    const QString shown = shown_path(path);
    connection = std::make_unique<SqliteConnection>();
    QFileInfo info(path);
    // Taken before the connection can create the file; it later decides whether creating is
    // allowed and whether the record counts as created.
    bool fresh = !info.exists();
    if (fresh) {
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder)) {
            return fail(OpenStatus::Problem::cannot_open,
                        QString("The service record's folder cannot be made (%1).")
                            .arg(shown_path(folder)));
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (!info.isFile()) {
        return fail(OpenStatus::Problem::cannot_open,
                    QString("The service record %1 is not a file.").arg(shown));
    } else if (info.size() > 0 && !header_is_sound(path, info.size())) {
        // An empty file does not come here. It has no header yet, and read_version() reports it as
        // having no tables, so it is set up like a new one.
        return fail(OpenStatus::Problem::corrupt, damaged(shown));
    }
    const bool writable = fresh || may_write_here(path);
    // Creating is allowed for a fresh path only. A file that existed a moment ago and has gone
    // since gives an error here, not a new empty record.
    if (!connection->open(path, !writable, fresh)) {
        if (is_damage(connection->last_error())) {
            return fail(OpenStatus::Problem::corrupt, damaged(shown));
        }
        return fail(OpenStatus::Problem::cannot_open,
                    QString("The service record %1 cannot be opened: %2")
                        .arg(shown, connection->last_error().text()));
    }
    const schema::Found found = schema::read_version(connection->database());
    // SQLite puts off reading the file until a statement needs it, so damage can show up here
    // although the open succeeded.
    if (found.error.isValid()) {
        if (is_damage(found.error)) {
            return fail(OpenStatus::Problem::corrupt, damaged(shown));
        }
        return fail(
            OpenStatus::Problem::cannot_open,
            QString("The service record %1 cannot be read: %2").arg(shown, found.error.text()));
    }
    if (found.foreign) {
        return fail(OpenStatus::Problem::foreign,
                    QString("%1 is an SQLite file of something else, not a service record; it is "
                            "left as it is.")
                        .arg(shown));
    }
    // Set before the failures below, because fail() carries it over into the unusable state.
    state.file_version = found.version;
    if (found.version > schema::current_version) {
        // The file was opened for writing before its version was known. Opening it again read only
        // makes SQLite itself refuse a write, besides the check in write().
        if (writable && !connection->open(path, true, false)) {
            return fail(OpenStatus::Problem::cannot_open,
                        QString("The service record %1 cannot be opened: %2")
                            .arg(shown, connection->last_error().text()));
        }
        state.state = OpenStatus::State::read_only;
        state.problem = OpenStatus::Problem::newer_schema;
        state.message = QString("The service record %1 was made by a later version of the tool "
                                "(its schema %2, this version's %3): it is read, and nothing is "
                                "written into it.")
                            .arg(shown)
                            .arg(found.version)
                            .arg(schema::current_version);
        return state;
    }
    if (!writable) {
        // Version 1 has no attempt_log, which log_lines() reads, so an old file cannot just be
        // read as it is. An empty file that may not be written has version 0 and ends here too.
        if (found.version < schema::current_version) {
            return fail(OpenStatus::Problem::not_writable,
                        QString("The service record %1 is of an earlier version and may not be "
                                "written by this user, so it cannot be brought up to date.")
                            .arg(shown));
        }
        state.state = OpenStatus::State::read_only;
        state.problem = OpenStatus::Problem::not_writable;
        state.message = QString("The service record %1 may not be written by this user: it is "
                                "read, and nothing is written into it.")
                            .arg(shown);
        return state;
    }
    if (found.empty || found.version < schema::current_version) {
        // The journal mode cannot be changed to WAL inside a transaction, so this comes before the
        // write. Its result is not looked at, as the mode is asked for again further down.
        if (found.empty) {
            // A new file (or an empty one): write-ahead logging from its first transaction.
            connection->exec("PRAGMA journal_mode=WAL");
        }
        bool migrated = false;
        // Another process may bring it up to date first: the version is read again under the
        // write lock, and the steps run from there.
        const bool done = connection->write([&migrated](QSqlDatabase& db) {
            const schema::Found now = schema::read_version(db);
            if (now.error.isValid()) {
                return now.error;
            }
            if (now.foreign) {
                return refusal("another program made tables in the file");
            }
            // Another process did the work between the first look and the lock; an empty
            // transaction is committed and the open goes on.
            if (!now.empty && now.version >= schema::current_version) {
                return QSqlError();
            }
            migrated = !now.empty;
            // Version 0 runs each step from the first; a file of version 1 gets only attempt_log
            // and the new version number.
            return schema::migrate(db, now.empty ? 0 : now.version);
        });
        if (!done) {
            const QSqlError failure = connection->last_error();
            if (is_damage(failure)) {
                return fail(OpenStatus::Problem::corrupt, damaged(shown));
            }
            return fail(OpenStatus::Problem::migration_failed,
                        QString("The service record %1 could not be brought from schema %2 to "
                                "%3 (%4); it is left as it was.")
                            .arg(shown)
                            .arg(found.version)
                            .arg(schema::current_version)
                            .arg(failure.text()));
        }
        state.migrated = migrated;
        state.created = fresh || found.empty;
    }
    // Write-ahead logging lets readers go on while one process writes; a file of ours has it
    // from its making, an earlier one gets it once it is up to date.
    {
        QSqlQuery mode(connection->database());
        if (mode.exec("PRAGMA journal_mode") && mode.next() &&
            mode.value(0).toString().toLower() != "wal") {
            // The answer's statement has to be finished first, as SQLite does not change the
            // journal mode while another statement on the connection is active.
            mode.finish();
            connection->exec("PRAGMA journal_mode=WAL");
        }
    }
    // The state is set before settle_interrupted(), which does nothing unless the store is
    // writable. If that call finds damage it replaces the state through fail(), and the return
    // below hands out the replaced one.
    state.state = OpenStatus::State::ready;
    state.problem = OpenStatus::Problem::none;
    state.file_version = schema::current_version;
    settle_interrupted();
    return state;
}

// Keeps one prepared query for each statement text, so values belong in placeholders and not in
// the text. The query stays owned by the map: the pointer is good until close() or fail() clears
// it. On failure it returns null with *failure set.
QSqlQuery* Store::prepared(const QString& statement, QSqlError* failure) const {
    // operator[] puts an empty slot in the map for a new text, which is why a failed prepare has
    // to erase it again.
    std::unique_ptr<QSqlQuery>& query = statements[statement];
    if (!query) {
        query = std::make_unique<QSqlQuery>(connection->database());
        query->setForwardOnly(true);
        if (!query->prepare(statement)) {
            // Not kept: the next use prepares it again.
            *failure = query->lastError();
            statements.erase(statement);
            return nullptr;
        }
    }
    return query.get();
}

// Const because the reading methods call it, yet damage makes it drop the connection and the
// cached queries. Callers therefore finish with their query first and touch neither afterwards.
void Store::note_failure(const QSqlError& failure) const {
    error = failure.text();
    if (is_damage(failure)) {
        // Found damaged while in use: from now on it is neither read nor written.
        auto* self = const_cast<Store*>(this);
        self->fail(OpenStatus::Problem::corrupt, damaged(shown_path(file)));
    }
}

// The way into the record for every change after open(). The body may run several times when the
// file is busy, so it has to work out its values afresh on each run and leave nothing behind
// outside the database.
bool Store::write(const std::function<QSqlError(QSqlDatabase&)>& body) {
    if (!state.writable()) {
        error = state.message.isEmpty() ? QString("The service record is not open for writing.")
                                        : state.message;
        return false;
    }
    if (!connection->write(body)) {
        note_failure(connection->last_error());
        return false;
    }
    return true;
}

bool Store::begin(const upgrade::Attempt& attempt, const Context& context) {
    // NOT NULL would let an empty text through, and no later call could tell such attempts apart.
    if (attempt.attempt_id.isEmpty()) {
        error = "An attempt without an id is not recorded.";
        return false;
    }
    // The forwarded column is left out, so a new row takes its default, 'pending'. An id that is
    // already there breaks the primary key, and begin() returns false with the old row unchanged.
    return write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(
            "INSERT INTO attempts (attempt_id, origin, serial, usb_path, product, "
            "revision_before, revision_after, verdict, image_revision, image_sha256, phase, "
            "percent, write_verdict, outcome, fault, dfu_exit_code, started_at, ended_at, bench, "
            "host, login_user, program_version, dfu_util_version, pid, process_start, boot_id) "
            "VALUES (:attempt_id, :origin, :serial, :usb_path, :product, :revision_before, "
            ":revision_after, :verdict, :image_revision, :image_sha256, :phase, :percent, "
            ":write_verdict, :outcome, :fault, :dfu_exit_code, :started_at, :ended_at, :bench, "
            ":host, :login_user, :program_version, :dfu_util_version, :pid, :process_start, "
            ":boot_id)");
        bind_attempt(query, attempt, true);
        query.bindValue(":bench", text(context.bench));
        query.bindValue(":host", text(context.host));
        query.bindValue(":login_user", text_or_null(context.user));
        query.bindValue(":program_version", text(context.program_version));
        query.bindValue(":dfu_util_version", text(context.dfu_util_version));
        query.bindValue(":pid", context.pid);
        query.bindValue(":process_start", context.process_start);
        query.bindValue(":boot_id", text(context.boot_id));
        return query.exec() ? QSqlError() : query.lastError();
    });
}

// Writes the attempt's columns again and leaves alone what begin() took from the context, as well
// as the forwarding state. It serves for progress and for the end: until the attempt has finished,
// the row stays 'running' with no end time.
bool Store::update(const upgrade::Attempt& attempt) {
    return write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare("UPDATE attempts SET origin = :origin, serial = :serial, "
                      "usb_path = :usb_path, product = :product, "
                      "revision_before = :revision_before, revision_after = :revision_after, "
                      "verdict = :verdict, image_revision = :image_revision, "
                      "image_sha256 = :image_sha256, phase = :phase, percent = :percent, "
                      "write_verdict = :write_verdict, outcome = :outcome, fault = :fault, "
                      "dfu_exit_code = :dfu_exit_code, started_at = :started_at, "
                      "ended_at = :ended_at WHERE attempt_id = :attempt_id");
        bind_attempt(query, attempt, !attempt.finished());
        if (!query.exec()) {
            return query.lastError();
        }
        // SQLite counts a matched row even if no value in it changed, so 0 means that the id is
        // not in the table.
        return query.numRowsAffected() == 1
                   ? QSqlError()
                   : refusal(
                         QString("No attempt %1 was begun in the record.").arg(attempt.attempt_id));
    });
}

bool Store::finish(const upgrade::Attempt& attempt) {
    // update() would take such an attempt and store it as still running, so the check has to be
    // made here.
    if (!attempt.finished()) {
        error = "An attempt that has not ended is not finished in the record.";
        return false;
    }
    return update(attempt);
}

// Appends after the lines already stored: with three there, two more become 4 and 5. The highest
// number is read under the same write lock as the inserts, so two processes cannot pick the same
// one. The lines go in together or not at all, and an id without a row in attempts is refused by
// the foreign key.
bool Store::add_log_lines(const QString& attempt_id, const QStringList& lines) {
    if (lines.isEmpty()) {
        return true;
    }
    return write([&](QSqlDatabase& db) {
        QSqlQuery next(db);
        next.prepare("SELECT coalesce(max(line_no), 0) FROM attempt_log WHERE attempt_id = ?");
        next.addBindValue(attempt_id);
        if (!next.exec() || !next.next()) {
            return next.lastError();
        }
        int line_no = next.value(0).toInt();
        next.finish();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO attempt_log (attempt_id, line_no, line) VALUES (?, ?, ?)");
        for (const QString& line : lines) {
            insert.bindValue(0, attempt_id);
            insert.bindValue(1, ++line_no);
            insert.bindValue(2, text(line));
            if (!insert.exec()) {
                return insert.lastError();
            }
        }
        return QSqlError();
    });
}

// The common reader of attempts. The where and tail parts become SQL text, and bind fills in the
// values on each call, since the cached query may still hold those of the last one. An empty
// result can mean no rows or a failure; the error text tells which.
std::vector<Entry> Store::select(const QString& where, const std::function<void(QSqlQuery&)>& bind,
                                 const QString& tail) const {
    std::vector<Entry> entries;
    if (!state.readable()) {
        error =
            state.message.isEmpty() ? QString("The service record is not open.") : state.message;
        return entries;
    }
    QSqlError failure;
    if (QSqlQuery* query =
            prepared("SELECT " + columns + " FROM attempts" +
                         (where.isEmpty() ? QString() : " WHERE " + where) + " " + tail,
                     &failure)) {
        bind(*query);
        if (query->exec()) {
            while (query->next()) {
                entries.push_back(entry_of_row(QtRow{*query}));
            }
        }
        // Read after the loop because next() also returns false when a step fails. Rows collected
        // up to then are thrown away, so callers do not get half a result.
        failure = query->lastError();
        // The query stays in the cache; unless it is finished it could keep its read open and hold
        // up checkpoints of the write-ahead log.
        query->finish();
    }
    if (failure.isValid()) {
        entries.clear();
        note_failure(failure);
        return entries;
    }
    // Done once the query is finished, as it looks at processes and unit locks. Only the entries
    // in memory change here; the rows stay 'running' until settle_interrupted() writes them.
    for (Entry& entry : entries) {
        if (has_ended(entry)) {
            entry.attempt.outcome = upgrade::Outcome::interrupted;
        }
    }
    return entries;
}

// Joins just the conditions that the filter sets, and an empty text selects all rows. The start is
// included and the end is not, so adjoining periods share no attempt: from 1000 to 2000 takes 1000
// up to 1999. The serial is matched without case through the column's collation.
QString history_where(const HistoryFilter& filter) {
    QStringList where;
    if (!filter.serial.isEmpty()) {
        where << "serial = :serial";
    }
    if (filter.since.isValid()) {
        where << "started_at >= :since";
    }
    if (filter.until.isValid()) {
        where << "started_at < :until";
    }
    return where.join(" AND ");
}

QString history_tail(const HistoryFilter& filter) {
    // The rowid settles the order of attempts that started in the same millisecond; normally the
    // one inserted later comes first.
    QString tail = "ORDER BY started_at DESC, rowid DESC";
    // A limit of zero or below means no limit.
    if (filter.limit > 0) {
        tail += QString(" LIMIT %1").arg(filter.limit);
    }
    return tail;
}

// The statement that history() would run, as text for a caller with its own connection. The caller
// has to bind :serial, :since and :until, each only where the filter sets it, and gets the columns
// in the order that entry_of_row() expects.
QString history_statement(const HistoryFilter& filter) {
    const QString where = history_where(filter);
    return "SELECT " + columns + " FROM attempts" +
           (where.isEmpty() ? QString() : " WHERE " + where) + " " + history_tail(filter);
}

std::vector<Entry> Store::history(const HistoryFilter& filter) const {
    return select(
        history_where(filter),
        [&](QSqlQuery& query) {
            // These tests repeat those of history_where(), so that the values match the
            // placeholders that are in the text.
            if (!filter.serial.isEmpty()) {
                query.bindValue(":serial", filter.serial);
            }
            if (filter.since.isValid()) {
                query.bindValue(":since", filter.since.toMSecsSinceEpoch());
            }
            if (filter.until.isValid()) {
                query.bindValue(":until", filter.until.toMSecsSinceEpoch());
            }
        },
        history_tail(filter));
}

// Finds an attempt by its full id or, failing that, by the start of one. Nothing found and a
// failure both return nullopt; the error text, cleared at the beginning, is empty in the first
// case.
std::optional<Entry> Store::show(const QString& id) const {
    const QString wanted = id.trimmed().toLower();
    error.clear();
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    std::vector<Entry> found = select(
        "attempt_id = :id", [&](QSqlQuery& query) { query.bindValue(":id", wanted); }, "");
    // Without the look at the error, a failed first query would be followed by a second one on a
    // store that may just have been closed.
    if (found.empty() && error.isEmpty()) {
        // The start of an id, as far as it names one attempt alone.
        QString prefix = wanted;
        // The backslash has to be doubled first, or those added for % and _ would be doubled as
        // well. An underscore typed by the user then matches only itself and not any character.
        prefix.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");
        found = select(
            "attempt_id LIKE :prefix ESCAPE '\\'",
            [&](QSqlQuery& query) { query.bindValue(":prefix", prefix + "%"); }, "LIMIT 2");
        // Two rows are enough to show that the prefix is ambiguous, hence the LIMIT 2.
        if (found.size() > 1) {
            error = QString("More than one attempt's id starts with %1.").arg(id.trimmed());
            return std::nullopt;
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

QStringList Store::log_lines(const QString& attempt_id) const {
    QStringList lines;
    if (!state.readable()) {
        return lines;
    }
    QSqlError failure;
    {
        // The block destroys the query before note_failure() can drop the connection it belongs
        // to.
        QSqlQuery query(connection->database());
        query.setForwardOnly(true);
        query.prepare("SELECT line FROM attempt_log WHERE attempt_id = ? ORDER BY line_no");
        query.addBindValue(attempt_id);
        if (query.exec()) {
            while (query.next()) {
                lines << query.value(0).toString();
            }
        }
        failure = query.lastError();
    }
    if (failure.isValid()) {
        note_failure(failure);
        lines.clear();
    }
    return lines;
}

// Attempts under way are counted too, as their rows are 'pending' from the start; take_pending()
// leaves them out, so it can return fewer than this number.
int Store::pending_count() const {
    if (!state.readable()) {
        return 0;
    }
    int count = 0;
    QSqlError failure;
    {
        QSqlQuery query(connection->database());
        if (query.exec("SELECT count(*) FROM attempts WHERE forwarded = 'pending'") &&
            query.next()) {
            count = query.value(0).toInt();
        }
        failure = query.lastError();
    }
    if (failure.isValid()) {
        note_failure(failure);
    }
    return count;
}

// Writes down what select() only notes in memory: running rows whose process has gone become
// 'interrupted'. Their ended_at stays NULL, as the moment of the end is not known.
int Store::settle_interrupted() {
    if (!state.writable()) {
        return 0;
    }
    QStringList ended;
    for (const Entry& entry : select(
             "outcome = 'running'", [](QSqlQuery&) {}, "ORDER BY started_at")) {
        // A row read as 'running' has the outcome none, so interrupted can only come from the
        // has_ended() check in select().
        if (entry.attempt.outcome == upgrade::Outcome::interrupted) {
            ended << entry.attempt.attempt_id;
        }
    }
    if (ended.isEmpty()) {
        return 0;
    }
    const bool done = write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // Only rows that are still running: another process may have finished one meanwhile.
        query.prepare("UPDATE attempts SET outcome = 'interrupted' "
                      "WHERE attempt_id = ? AND outcome = 'running'");
        for (const QString& id : ended) {
            query.bindValue(0, id);
            if (!query.exec()) {
                return query.lastError();
            }
        }
        return QSqlError();
    });
    return done ? ended.size() : 0;
}

std::vector<Entry> Store::take_pending(int limit) {
    // Comes first so that attempts cut off by a crash are handed out as well; while marked
    // 'running' they would be passed over.
    settle_interrupted();
    // Oldest first, and at least one row even for a limit of 0. Taking does not mark anything: the
    // same rows come back on the next call until mark_forwarded() or set_aside() changes them.
    return select(
        "forwarded = 'pending' AND outcome <> 'running'", [](QSqlQuery&) {},
        QString("ORDER BY started_at LIMIT %1").arg(qMax(1, limit)));
}

bool Store::mark_forwarded(const QStringList& attempt_ids) {
    return write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare("UPDATE attempts SET forwarded = 'forwarded', forward_reason = NULL "
                      "WHERE attempt_id = ?");
        // All ids are marked in one transaction, so an error leaves none of them marked. An id
        // that is not in the table changes no row and is no error.
        for (const QString& id : attempt_ids) {
            query.bindValue(0, id);
            if (!query.exec()) {
                return query.lastError();
            }
        }
        return QSqlError();
    });
}

bool Store::set_aside(const QString& attempt_id, const QString& reason) {
    return write([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare("UPDATE attempts SET forwarded = 'set_aside', forward_reason = ? "
                      "WHERE attempt_id = ?");
        // The placeholders are filled by position, so the reason has to be added before the id.
        query.addBindValue(reason);
        query.addBindValue(attempt_id);
        return query.exec() ? QSqlError() : query.lastError();
    });
}

// Puts the rows set aside back in the queue and clears their reasons. take_pending() orders by
// start, so they return to their old places and not to the end.
int Store::requeue_set_aside() {
    int count = 0;
    write([&count](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec("UPDATE attempts SET forwarded = 'pending', forward_reason = NULL "
                        "WHERE forwarded = 'set_aside'")) {
            return query.lastError();
        }
        count = query.numRowsAffected();
        return QSqlError();
    });
    return count;
}

} // namespace record
