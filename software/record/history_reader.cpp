/*
 * Reads the local record straight through the SQLite C API and hands its rows back as entries,
 * without writing to the file. open() has to succeed first: it leaves a connection behind only
 * when the schema version matches, and history() gives nothing without one. From there a filter
 * becomes a statement, its values are bound, and each row passes through a small adapter to
 * entry_of_row(). Any failure ends in false or an empty optional, so the caller can turn to the
 * Store.
 */
#include "history_reader.h"

#include "row_entry.h"
#include "schema.h"
#include "sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace record {

namespace {

// A row as SQLite keeps it, for entry_of_row(): texts from their UTF-8.
struct SqliteRow {
    sqlite3_stmt* statement;
    QString text(int i) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        if (!bytes) {
            return QString();
        }
        // Asked for after sqlite3_column_text(), since that call may convert the value and the
        // byte count must be that of the UTF-8 form.
        const int size = sqlite3_column_bytes(statement, i);
        // An empty text gives an empty but non-null QString, which keeps it distinct from the null
        // QString returned for SQL NULL.
        return size == 0 ? QString(QLatin1String("")) : QString::fromUtf8(bytes, size);
    }
    qint64 number(int i) const { return sqlite3_column_int64(statement, i); }
    bool is_null(int i) const { return sqlite3_column_type(statement, i) == SQLITE_NULL; }
};

class Statement {
public:
    Statement(sqlite3* db, const QByteArray& text) {
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) !=
            SQLITE_OK) {
            // A null statement is how a failed prepare shows; callers test get(), and finalizing
            // null does nothing.
            statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
};

} // namespace

HistoryReader::~HistoryReader() {
    sqlite3_close(db);
}

bool HistoryReader::open(const QString& path) {
    sqlite3_close(db);
    db = nullptr;
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // Used in one thread: no mutex around each value's reading.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, SqliteConnection::busy_timeout_ms);
    // Only the schema of this version; sqlite_master tells a foreign file or a damaged one.
    bool current = false;
    {
        // Finalized before a close: sqlite3_close() leaves a connection with a statement open.
        Statement version(db, "SELECT max(version) FROM schema_version");
        // An empty schema_version table still yields one row, with a NULL that reads as 0.
        current = version.get() && sqlite3_step(version.get()) == SQLITE_ROW &&
                  sqlite3_column_int(version.get(), 0) == schema::current_version;
    }
    if (!current) {
        sqlite3_close(db);
        db = nullptr;
    }
    return current;
}

std::optional<std::vector<Entry>> HistoryReader::history(const HistoryFilter& filter,
                                                         RowPart part) const {
    if (!db) {
        return std::nullopt;
    }
    Statement query(db, history_statement(filter).toUtf8());
    sqlite3_stmt* statement = query.get();
    if (!statement) {
        return std::nullopt;
    }
    if (!filter.serial.isEmpty()) {
        const QByteArray serial = filter.serial.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because serial is gone before the first
        // sqlite3_step().
        sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":serial"),
                          serial.constData(), int(serial.size()), SQLITE_TRANSIENT);
    }
    if (filter.since.isValid()) {
        sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":since"),
                           filter.since.toMSecsSinceEpoch());
    }
    if (filter.until.isValid()) {
        sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":until"),
                           filter.until.toMSecsSinceEpoch());
    }
    std::vector<Entry> entries;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        entries.push_back(entry_of_row(SqliteRow{statement}, part));
    }
    // Anything but SQLITE_DONE means the reading broke off, so the rows gathered so far are
    // dropped rather than passed off as the whole history.
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    for (Entry& entry : entries) {
        if (has_ended(entry)) {
            entry.attempt.outcome = upgrade::Outcome::interrupted;
        }
    }
    return entries;
}

} // namespace record
