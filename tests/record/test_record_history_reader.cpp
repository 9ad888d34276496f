// The history read through SQLite itself, against the store's own reading of the same file:
// the same entries, in the same order, written out byte for byte alike; only a record of this
// version, and never a write.

#include "formats.h"
#include "history_reader.h"
#include "record_files.h"
#include "record_samples.h"
#include "store.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using record::Entry;
using record::Format;
using record::HistoryReader;
using record::RowPart;
using namespace record_samples;
using namespace record_files;

namespace {

const QDateTime t0 = QDateTime::fromString("2026-01-04T10:00:00.250Z", Qt::ISODate);

// Six attempts at three units an hour apart, in the edge cases a row can hold: a running one
// of this process, a running one whose process has ended (reads interrupted), one without a
// user nor a USB path (NULL and ''), one set aside with its reason, a bench name with a comma and a
// quote, a failed write.
QString make_record(const QTemporaryDir& dir) {
    const QString path = dir.filePath("service-record.sqlite");
    record::Store store;
    if (!store.open(path).writable()) {
        return QString();
    }
    const QStringList serials = {"A0", "B1", "c3", "A1", "B2", "C3"};
    for (int i = 0; i < serials.size(); ++i) {
        upgrade::Attempt attempt = verified_attempt(serials[i], t0.addSecs(3600 * i));
        record::Context context = bench_context("Bench 1");
        switch (i) {
        case 1:
            context.user.clear();
            attempt.usb_path.clear();
            break;
        case 2:
            attempt.outcome = upgrade::Outcome::write_failed;
            attempt.revision_after.clear();
            attempt.fault = DFU::RunFault::unit_failed;
            attempt.dfu_exit_code = 1;
            context.bench = "Bench \"3\", left";
            break;
        case 4:
            attempt = running_attempt(serials[i], t0.addSecs(3600 * i));
            context.pid = ended_pid();
            break;
        case 5:
            attempt = running_attempt(serials[i], t0.addSecs(3600 * i));
            break;
        }
        if (!store.begin(attempt, context) || (attempt.finished() && !store.finish(attempt))) {
            return QString();
        }
        if (i == 3 && !store.set_aside(attempt.attempt_id, "new row violates row-level policy")) {
            return QString();
        }
    }
    return path;
}

} // namespace

Q_DECLARE_METATYPE(record::HistoryFilter)

class TestRecordHistoryReader : public QObject {
    Q_OBJECT
private slots:
    void reads_what_the_store_reads_data() {
        QTest::addColumn<record::HistoryFilter>("filter");
        QTest::addColumn<int>("rows");
        QTest::newRow("all") << record::HistoryFilter{} << 6;
        record::HistoryFilter serial;
        serial.serial = "c3";
        QTest::newRow("serial in any case") << serial << 2;
        serial.serial = "C";
        QTest::newRow("serial is whole") << serial << 0;
        record::HistoryFilter window;
        window.since = t0.addSecs(3600);
        window.until = t0.addSecs(4 * 3600);
        QTest::newRow("since included, until not") << window << 3;
        record::HistoryFilter limited;
        limited.limit = 2;
        limited.since = t0;
        QTest::newRow("the newest so many") << limited << 2;
    }
    void reads_what_the_store_reads() {
        QFETCH(record::HistoryFilter, filter);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString path = make_record(dir);
        QVERIFY(!path.isEmpty());
        const QByteArray before = bytes_of(path);
        const QStringList outcomes_before = query_column(path, "SELECT outcome FROM attempts");

        HistoryReader reader;
        QVERIFY(reader.open(path));
        const auto whole = reader.history(filter);
        const auto lines = reader.history(filter, RowPart::plain_line);
        QVERIFY(whole && lines);
        QCOMPARE(int(whole->size()), rows);

        // The store reads a copy: opened for writing, it marks the ended row interrupted.
        const QString copy = dir.filePath("copy.sqlite");
        QVERIFY(QFile::copy(path, copy));
        record::Store store;
        QVERIFY(store.open(copy).writable());
        const std::vector<Entry> stored = store.history(filter);
        for (const Format format : {Format::json, Format::csv, Format::text}) {
            QCOMPARE(record::write_entries(*whole, format), record::write_entries(stored, format));
        }
        QCOMPARE(record::write_entries(*lines, Format::text),
                 record::write_entries(stored, Format::text));
        // The row of the ended process reads interrupted, and stays as it is in the file.
        if (filter.serial.isEmpty() && !filter.since.isValid()) {
            QVERIFY(record::write_entries(*whole, Format::text).contains("interrupted"));
            QVERIFY(record::write_entries(*whole, Format::text).contains("running"));
        }
        QCOMPARE(query_column(path, "SELECT outcome FROM attempts"), outcomes_before);
        QCOMPARE(bytes_of(path), before);
    }

    // Anything but a record of this version is the store's to open and to tell about.
    void reads_only_a_record_of_this_version_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no file yet") << "missing";
        QTest::newRow("an earlier version") << "version 1";
        QTest::newRow("a later version") << "version 99";
        QTest::newRow("text") << "text";
        QTest::newRow("another program's database") << "foreign";
    }
    void reads_only_a_record_of_this_version() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("service-record.sqlite");
        if (kind == "text") {
            write_bytes(path, QByteArray("velanto service record\n").repeated(300));
        } else if (kind == "foreign") {
            QCOMPARE(run_sql(path, {"CREATE TABLE notes (line TEXT)"}), QString());
        } else if (kind != "missing") {
            path = make_record(dir);
            QVERIFY(!path.isEmpty());
            const QStringList steps =
                kind == "version 1"
                    ? QStringList{"DROP TABLE attempt_log", "UPDATE schema_version SET version = 1"}
                    : QStringList{"UPDATE schema_version SET version = 99"};
            QCOMPARE(run_sql(path, steps), QString());
        }
        const QByteArray before = bytes_of(path);
        {
            HistoryReader reader;
            QVERIFY(!reader.open(path));
            QVERIFY(!reader.history({}));
        }
        QCOMPARE(QFile::exists(path), kind != "missing");
        QCOMPARE(bytes_of(path), before);
    }
};

QTEST_GUILESS_MAIN(TestRecordHistoryReader)
#include "test_record_history_reader.moc"
