/*
 * Opens record files in many conditions and checks what the store makes of them: created,
 * migrated, read only or refused. The helpers build a good record, and the tests then alter it by
 * SQL or by overwriting its bytes. Where the store must not write, the file's bytes are taken
 * after that preparation and compared once the store's block has ended, so that a write made on
 * closing would show too.
 */
#include "record_files.h"
#include "record_samples.h"
#include "schema.h"
#include "store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using record::OpenStatus;
using namespace record_files;

// Needed at global scope for the problem column of the data-driven test below.
Q_DECLARE_METATYPE(OpenStatus::Problem)

namespace {

// A record of this version with two finished attempts in it, closed.
QString make_record(const QTemporaryDir& dir, const QString& name = "service-record.sqlite") {
    const QString path = dir.filePath(name);
    record::Store store;
    store.open(path);
    const QDateTime start = QDateTime::fromString("2026-01-04T10:00:00Z", Qt::ISODate);
    store.begin(record_samples::verified_attempt("206D32A3524E", start),
                record_samples::bench_context("Bench 1"));
    store.begin(record_samples::verified_attempt("3A7F21B04C19", start.addSecs(60)),
                record_samples::bench_context("Bench 1"));
    return path;
}

// The file as version 1 left it: without the log lines' table.
QString make_version_1(const QTemporaryDir& dir) {
    const QString path = make_record(dir);
    // run_sql gives back an empty string on success and the error otherwise. The version number
    // must be lowered along with the dropped table, or the store would take the file for a current
    // one and skip the migration.
    const QString failed =
        run_sql(path, {"DROP TABLE attempt_log", "UPDATE schema_version SET version = 1"});
    // An empty path tells the caller that the preparation failed; the tests check it before
    // opening.
    return failed.isEmpty() ? path : QString();
}

} // namespace

// Each test has a temporary folder of its own, so a file damaged in one cannot reach another.
class TestRecordSchema : public QObject {
    Q_OBJECT
private slots:
    void a_new_record_is_made_in_its_own_folder() {
        QTemporaryDir dir;
        // Neither of the two folders exists yet, so opening has to make them before SQLite can
        // create the file.
        const QString path = dir.filePath("data/velanto-upgrade/service-record.sqlite");
        record::Store store;
        const OpenStatus status = store.open(path);
        QVERIFY2(status.writable(), qPrintable(status.message));
        QVERIFY(status.created);
        QCOMPARE(status.file_version, record::schema::current_version);
        QCOMPARE(query_column(path, "SELECT version FROM schema_version"),
                 QStringList{QString::number(record::schema::current_version)});
        // WAL mode is kept in the file, which is why a separate connection sees it too.
        QCOMPARE(query_column(path, "PRAGMA journal_mode"), QStringList{"wal"});
        // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else. A folder of mode
        // 0700 passes, while 0755 leaves 0x0055 and fails.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, 0);
        QCOMPARE(QFileInfo(path).absolutePath().startsWith(dir.path()), true);
    }

    void an_earlier_version_is_brought_up_to_date_with_its_rows() {
        QTemporaryDir dir;
        const QString path = make_version_1(dir);
        QVERIFY(!path.isEmpty());
        record::Store store;
        const OpenStatus status = store.open(path);
        QVERIFY2(status.writable(), qPrintable(status.message));
        QVERIFY(status.migrated);
        QCOMPARE(store.history().size(), size_t(2));
        const QString id = store.history().front().attempt.attempt_id;
        // The log table was dropped in the preparation, so lines can be added and read back only
        // if the migration made it again.
        QVERIFY(store.add_log_lines(id, {"Notice: Verified"}));
        QCOMPARE(store.log_lines(id), QStringList{"Notice: Verified"});
        QCOMPARE(query_column(path, "SELECT version FROM schema_version"),
                 QStringList{QString::number(record::schema::current_version)});
    }

    // Something in the file stands in the way of a step (here a view under the name of the
    // table that version 2 makes): the whole migration is rolled back.
    void a_failed_migration_leaves_the_file_as_it_was() {
        QTemporaryDir dir;
        const QString path = make_version_1(dir);
        QVERIFY(!path.isEmpty());
        QCOMPARE(run_sql(path, {"CREATE VIEW attempt_log AS SELECT 1 AS line"}), QString());
        const QByteArray before = bytes_of(path);
        {
            record::Store store;
            const OpenStatus status = store.open(path);
            QCOMPARE(status.state, OpenStatus::State::unusable);
            QCOMPARE(status.problem, OpenStatus::Problem::migration_failed);
            QVERIFY(!status.message.contains(dir.path()));
            // After a failed migration the store must refuse new attempts instead of writing to a
            // half-known schema.
            QVERIFY(!store.begin(
                record_samples::verified_attempt("X1", QDateTime::currentDateTimeUtc()),
                record_samples::bench_context("Bench 1")));
        }
        QCOMPARE(bytes_of(path), before);
        // This query opens the database again, so it comes after the comparison of bytes.
        QCOMPARE(query_column(path, "SELECT version FROM schema_version"), QStringList{"1"});
    }

    void a_later_version_is_read_and_never_written() {
        QTemporaryDir dir;
        const QString path = make_record(dir);
        // The added column stands for a change this version knows nothing of; both rows must still
        // be readable beside it.
        QCOMPARE(run_sql(path, {"UPDATE schema_version SET version = 99",
                                "ALTER TABLE attempts ADD COLUMN later TEXT"}),
                 QString());
        const QByteArray before = bytes_of(path);
        {
            record::Store store;
            const OpenStatus status = store.open(path);
            QCOMPARE(status.state, OpenStatus::State::read_only);
            QCOMPARE(status.problem, OpenStatus::Problem::newer_schema);
            QCOMPARE(status.file_version, 99);
            QVERIFY(status.message.contains("later version"));
            QCOMPARE(store.history().size(), size_t(2));
            QVERIFY(!store.begin(
                record_samples::verified_attempt("X1", QDateTime::currentDateTimeUtc()),
                record_samples::bench_context("Bench 1")));
            QVERIFY(!store.last_error().isEmpty());
            // Marking rows as forwarded is a write of another kind than begin, and has to be
            // refused as well.
            QVERIFY(!store.mark_forwarded({store.history().front().attempt.attempt_id}));
        }
        QCOMPARE(bytes_of(path), before);
    }

    // Files that are not a record to write: each is reported and left byte for byte, however
    // the store is then used.
    void files_it_cannot_use_are_left_untouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<OpenStatus::Problem>("problem");
        QTest::newRow("text") << "text" << OpenStatus::Problem::corrupt;
        QTest::newRow("truncated record") << "truncated" << OpenStatus::Problem::corrupt;
        QTest::newRow("damaged first page") << "damaged first page" << OpenStatus::Problem::corrupt;
        // A sound SQLite database, but with someone else's table: it must be told apart from a
        // damaged record.
        QTest::newRow("another program's database") << "foreign" << OpenStatus::Problem::foreign;
    }
    void files_it_cannot_use_are_left_untouched() {
        QFETCH(QString, kind);
        QFETCH(OpenStatus::Problem, problem);
        QTemporaryDir dir;
        QString path = dir.filePath("service-record.sqlite");
        if (kind == "text") {
            // 23 bytes 300 times make 6900, more than one page of 4096, so the file is refused for
            // its content and not for being short.
            write_bytes(path, QByteArray("velanto service record\n").repeated(300));
        } else if (kind == "foreign") {
            QCOMPARE(run_sql(path, {"CREATE TABLE notes (line TEXT)",
                                    "INSERT INTO notes VALUES ('keep me')"}),
                     QString());
        } else {
            path = make_record(dir);
            record::Store filler;
            filler.open(path);
            // The extra rows spread the record over more than eight pages, so that cutting it in
            // half loses whole pages and still leaves the first one.
            for (int i = 0; i < 200; ++i) {
                filler.begin(record_samples::verified_attempt(QString("S%1").arg(i),
                                                              QDateTime::currentDateTimeUtc()),
                             record_samples::bench_context("Bench 1"));
            }
            // In WAL mode the latest pages may sit in a file beside the record until the last
            // connection closes; the bytes read next would lack them.
            filler.close();
            QByteArray bytes = bytes_of(path);
            QVERIFY(bytes.size() > 8 * 4096);
            if (kind == "truncated") {
                bytes.truncate(bytes.size() / 2);
            } else {
                // The schema's page, past the file header: the tables are gone.
                for (int i = 100; i < 4096; ++i) {
                    // The first 100 bytes stay, so the file still passes for SQLite by its header.
                    // The pattern varies with the position: at 100, the low byte of 700 is 0xBC,
                    // and 0xBC ^ 0xA5 gives 0x19, which is no valid kind of page.
                    bytes[i] = char(0xA5 ^ (i * 7));
                }
            }
            write_bytes(path, bytes);
        }
        const QByteArray before = bytes_of(path);
        // Without this, two failed readings would compare as equal and the test would prove
        // nothing.
        QVERIFY(!before.isEmpty());
        {
            record::Store store;
            const OpenStatus status = store.open(path);
            QVERIFY2(status.state == OpenStatus::State::unusable, qPrintable(status.message));
            QVERIFY2(status.problem == problem, qPrintable(status.message));
            QVERIFY(!status.message.isEmpty());
            QVERIFY(!status.message.contains(dir.path()));
            QVERIFY(!store.begin(
                record_samples::verified_attempt("X1", QDateTime::currentDateTimeUtc()),
                record_samples::bench_context("Bench 1")));
            // Reading from an unusable store gives empty results, so callers can ask without
            // checking the state first.
            QVERIFY(store.history().empty());
            QCOMPARE(store.pending_count(), 0);
        }
        QCOMPARE(bytes_of(path), before);
        QVERIFY(QFileInfo::exists(path));
    }

    // Damage that the opening cannot see (in the attempts' pages) is found by the first read:
    // from then on the store writes nothing.
    void damage_found_later_stops_every_write() {
        QTemporaryDir dir;
        const QString path = make_record(dir);
        {
            record::Store filler;
            filler.open(path);
            for (int i = 0; i < 300; ++i) {
                filler.begin(record_samples::verified_attempt(QString("S%1").arg(i),
                                                              QDateTime::currentDateTimeUtc()),
                             record_samples::bench_context("Bench 1"));
            }
        }
        // The schema table names the page where the attempts' tree begins; reading the table has
        // to pass through it.
        const QStringList root =
            query_column(path, "SELECT rootpage FROM sqlite_master WHERE name = 'attempts'");
        QCOMPARE(root.size(), 1);
        QByteArray bytes = bytes_of(path);
        const int page = root.front().toInt();
        // Page 1 holds the file header and the schema, and damage there is the case of the test
        // above.
        QVERIFY(page > 1);
        // SQLite counts pages from 1, so page 3 covers bytes 8192 to 12287.
        for (int i = (page - 1) * 4096; i < page * 4096; ++i) {
            bytes[i] = char(0x5A ^ (i * 13));
        }
        write_bytes(path, bytes);
        const QByteArray before = bytes_of(path);
        {
            record::Store store;
            const OpenStatus status = store.open(path);
            // Opening may or may not touch the damaged page, so both courses are accepted. If it
            // did not, the first reading comes back empty and changes the state; the store is
            // asked for its status again because the local one dates from the opening.
            if (status.writable()) {
                QVERIFY(store.history().empty());
                QCOMPARE(store.status().problem, OpenStatus::Problem::corrupt);
            } else {
                QCOMPARE(status.problem, OpenStatus::Problem::corrupt);
            }
            QVERIFY(!store.begin(
                record_samples::verified_attempt("X1", QDateTime::currentDateTimeUtc()),
                record_samples::bench_context("Bench 1")));
        }
        QCOMPARE(bytes_of(path), before);
    }

    void an_empty_file_becomes_a_record() {
        QTemporaryDir dir;
        const QString path = dir.filePath("service-record.sqlite");
        // SQLite takes a file of no bytes for an empty database, so there is nothing to preserve
        // and the record may be made in it, unlike in the text file above.
        write_bytes(path, QByteArray());
        QVERIFY(QFileInfo::exists(path));
        record::Store store;
        const OpenStatus status = store.open(path);
        QVERIFY2(status.writable(), qPrintable(status.message));
        QVERIFY(store.begin(record_samples::verified_attempt("X1", QDateTime::currentDateTimeUtc()),
                            record_samples::bench_context("Bench 1")));
    }
};

QTEST_GUILESS_MAIN(TestRecordSchema)
#include "test_record_schema.moc"
