/*
 * Checks the texts that record entries are turned into: a JSON line, CSV rows, a line for people,
 * and a log line with its paths shortened. Two sample entries feed the first three, one finished
 * and one still running, so that these formats meet both known and unknown values. Qt parses the
 * JSON and Python the CSV, and what they read is compared with the sample's values and with
 * field_names(), which gives the names and the order of the fields.
 */
#include "formats.h"
#include "record_samples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using record::Entry;

namespace {

// The quarter second shows whether milliseconds are kept: JSON and CSV print .250, while the text
// line drops it.
const QDateTime t0 = QDateTime::fromString("2026-01-04T10:00:00.250Z", Qt::ISODate);

Entry verified_entry(const QString& bench) {
    Entry entry;
    entry.attempt = record_samples::verified_attempt("206D32A3524E", t0);
    entry.context = record_samples::bench_context(bench);
    return entry;
}

Entry running_entry() {
    Entry entry;
    entry.attempt = record_samples::running_attempt("3A7F21B04C19", t0);
    entry.context = record_samples::bench_context("Bench 1");
    // An empty user stands for one that is not known, which must come out as null in JSON.
    entry.context.user.clear();
    return entry;
}

// The rows of a CSV text as Python's csv module reads them: a reader that is not ours.
QList<QStringList> python_csv_rows(const QString& csv) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PGPASSWORD");
    python.setProcessEnvironment(environment);
    // newline='' keeps a line break inside a field as it was written, and strict makes the reader
    // fail on malformed quoting. A script that fails prints no rows, so the list comes back empty
    // and the caller's check of its size catches it.
    python.start("python3", {"-c", "import csv, io, json, sys\n"
                                   "rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, "
                                   "encoding='utf-8', newline=''), strict=True))\n"
                                   "print(json.dumps(rows))\n"});
    if (!python.waitForStarted(-1)) {
        return {};
    }
    python.write(csv.toUtf8());
    // Python reads to the end of its input, so without this it would not finish.
    python.closeWriteChannel();
    python.waitForFinished(-1);
    QList<QStringList> rows;
    for (const QVariant& row :
         QJsonDocument::fromJson(python.readAllStandardOutput()).toVariant().toList()) {
        rows << row.toStringList();
    }
    return rows;
}

} // namespace

class TestRecordFormats : public QObject {
    Q_OBJECT
private slots:
    // The names a program reads, each once, in the order of field_names(), and their values.
    void json_lines_carry_every_field_by_name() {
        const QStringList required = {
            "attempt_id",     "serial",         "usb_path",     "product", "revision_before",
            "revision_after", "image_revision", "image_sha256", "verdict", "phase",
            "percent",        "dfu_exit_code",  "fault",        "origin",  "started_at",
            "ended_at",       "bench",          "host",         "user",    "program_version",
            "forwarded",      "outcome"};
        const Entry entry = verified_entry("Bench 3");
        const QString line = record::json_line(entry);
        QVERIFY(!line.contains('\n'));
        QJsonParseError parsed;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &parsed).object();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        const QStringList keys = object.keys();
        const QStringList names = record::field_names();
        // QJsonObject sorts its keys, so the parsed object can show only which names there are;
        // their order is checked on the raw line below.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 QSet<QString>(names.begin(), names.end()));
        // The list is written out by hand, so a field renamed in field_names() fails here,
        // although the comparison above would still pass.
        for (const QString& name : required) {
            QVERIFY2(object.contains(name), qPrintable(name));
        }
        int at = -1;
        for (const QString& name : record::field_names()) {
            const int next = line.indexOf("\"" + name + "\":");
            // A missing name gives -1, which is not greater than at even on the first round. The
            // quotes and the colon keep a value with the same text from being taken for the name.
            QVERIFY2(next > at, qPrintable(name + " out of order"));
            at = next;
        }
        QCOMPARE(object["attempt_id"].toString(), entry.attempt.attempt_id);
        QCOMPARE(object["product"].toString(), QString("MORV"));
        QCOMPARE(object["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(object["write"].toString(), QString("written_leave_unconfirmed"));
        QCOMPARE(object["outcome"].toString(), QString("verified"));
        QCOMPARE(object["percent"].toInt(-1), 100);
        QCOMPARE(object["dfu_exit_code"].toInt(-1), 74);
        QCOMPARE(object["image_sha256"].toString(),
                 QString::fromLatin1(record_samples::image_digest().toHex()));
        QCOMPARE(object["started_at"].toString(), QString("2026-01-04T10:00:00.250Z"));
        QCOMPARE(object["ended_at"].toString(), QString("2026-01-04T10:00:40.250Z"));
        QCOMPARE(object["forwarded"].toString(), QString("pending"));
        QCOMPARE(object["user"].toString(), QString("technician"));
    }

    void what_is_not_known_is_null_in_json() {
        const QJsonObject object =
            QJsonDocument::fromJson(record::json_line(running_entry()).toUtf8()).object();
        for (const char* name : {"dfu_exit_code", "ended_at", "user", "write", "revision_after"}) {
            // value() gives undefined, not null, for a name that is absent, so the field must be
            // there and hold null.
            QVERIFY2(object.value(name).isNull(), name);
        }
        QCOMPARE(object["outcome"].toString(), QString("running"));
    }

    void csv_reads_back_whole_data() {
        QTest::addColumn<QString>("bench");
        // The comma calls for quotes around the field and the inner quotes must be doubled, as in
        // "Bench 3, ""left""".
        QTest::newRow("comma and quotes") << "Bench 3, \"left\"";
        QTest::newRow("line break") << "Bench 3\r\nleft";
        QTest::newRow("plain") << "Bench 3";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Prüfplatz 3 – links");
    }
    void csv_reads_back_whole() {
        QFETCH(QString, bench);
        const std::vector<Entry> entries = {verified_entry(bench), running_entry()};
        const QString csv = record::write_entries(entries, record::Format::csv);
        QVERIFY(csv.endsWith("\r\n"));
        const QList<QStringList> rows = python_csv_rows(csv);
        // The header and two entries make 3; a line break in the bench that was not quoted would
        // make a fourth row.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], record::field_names());
        const int bench_column = record::field_names().indexOf("bench");
        QCOMPARE(rows[1][bench_column], bench);
        QCOMPARE(rows[2][bench_column], QString("Bench 1"));
        QCOMPARE(rows[1][record::field_names().indexOf("serial")], QString("206D32A3524E"));
        // CSV has no null, so an exit code that is not known reads back as an empty field.
        QCOMPARE(rows[2][record::field_names().indexOf("dfu_exit_code")], QString());
        QCOMPARE(rows[1][record::field_names().indexOf("started_at")],
                 QString("2026-01-04T10:00:00.250Z"));
    }

    // In the tests' time zone, UTC.
    void text_lines_are_for_people() {
        QCOMPARE(record::text_line(verified_entry("Bench 3")),
                 QString::fromUtf8("2026-01-04 10:00:00  Bench 3  206D32A3524E  Kal-40  C1 \u2192 "
                                   "C2  verified"));
        // Without a revision after the attempt, a question mark takes its place.
        QCOMPARE(
            record::text_line(running_entry()),
            QString::fromUtf8("2026-01-04 10:00:00  Bench 1  3A7F21B04C19  Kal-40  C1 \u2192 ? "
                              " running"));
        Entry odd = verified_entry("Bench\n3");
        QVERIFY(!record::text_line(odd).contains('\n'));
    }

    void log_lines_show_no_absolute_path_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file") << "Could not open file /tmp/upgrade_Ab12/firmware.bin for reading"
                                << QString::fromUtf8(
                                       "Could not open file \u2026/firmware.bin for reading");
        // Only the last part of a path stays, also when it ends in a slash: /run/lock/ is shown as
        // its last name, lock, behind the ellipsis.
        QTest::newRow("quoted, after =") << "path=\"/home/tech/.cache/x\" dir=/run/lock/"
                                         << QString::fromUtf8("path=\"\u2026/x\" dir=\u2026/lock");
        QTest::newRow("at the start")
            << "/usr/bin/dfu-util -l" << QString::fromUtf8("\u2026/dfu-util -l");
        // A slash inside a word, as in 1/2, does not begin a path and must stay.
        QTest::newRow("nothing to hide") << "Download [=====] 40% 1/2 done"
                                         << "Download [=====] 40% 1/2 done";
    }
    void log_lines_show_no_absolute_path() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(record::shown_log_line(line), shown);
    }
};

QTEST_GUILESS_MAIN(TestRecordFormats)
#include "test_record_formats.moc"
