/*
 * Checks how finished attempts travel from a local record file to a table on a shared PostgreSQL
 * server. init() gives a case its own database and record path, fill() writes attempts through
 * record::Store, and a Forwarder or ForwardJob sends them within a deadline. The outcome is read
 * from the ForwardResult, from counts that psql makes on the server, and from the record opened
 * anew. The cases share one server, so a case that pauses it has to resume it.
 */
#include "forwarder.h"
#include "pg_cluster.h"
#include "record_files.h"
#include "record_samples.h"
#include "store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using record::ForwardResult;
using namespace record_samples;

Q_DECLARE_METATYPE(ForwardResult::Kind)

namespace {

const QDateTime t0 = QDateTime::fromString("2026-01-04T10:00:00.250Z", Qt::ISODate);

record::Settings shared_settings(const QString& conninfo, const QString& bench = "Bench 3") {
    record::Settings settings;
    settings.bench = bench;
    settings.shared = conninfo;
    return settings;
}

} // namespace

// One server for the whole test, a database of its own for each case.
class TestRecordForwarder : public QObject {
    Q_OBJECT
    PgCluster server;
    QTemporaryDir dir;
    // Qt calls init() before each data row as well, so a row of a data-driven test also gets a
    // number, and with it a new database and record.
    int cases = 0;
    QString database; // this case's
    QString record;   // this case's local record

    // A local record with these finished attempts (and one still running), all of bench.
    QStringList fill(int finished, const QString& bench = "Bench 3") {
        record::Store store;
        store.open(record);
        QStringList ids;
        for (int i = 0; i < finished; ++i) {
            // The number is padded to four digits and the start moves on by a second, so i = 2
            // gives U0002 at 10:00:02.250. A second call in the same case repeats the serials, but
            // its attempt ids are new.
            const upgrade::Attempt attempt =
                verified_attempt(QString("U%1").arg(i, 4, 10, QChar('0')), t0.addSecs(i));
            store.begin(attempt, bench_context(bench));
            store.finish(attempt);
            ids << attempt.attempt_id;
        }
        return ids;
    }
    QString count_on_server(const QString& where = "true") {
        // When the query fails, as it does while the table is not there, out ends up empty, which
        // differs from a count of 0.
        QString out;
        server.sql("SELECT count(*) FROM velanto_attempts WHERE " + where, &out, database);
        return out;
    }
    int pending() {
        // A store opened for this call reads what the file holds, independently of what the
        // forwarder reports.
        record::Store store;
        store.open(record);
        return store.pending_count();
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() makes Qt skip the cases too, so none of them meets a server
        // that was not started.
        if (PgCluster::server_programs().isEmpty()) {
            QSKIP("PostgreSQL's server programs are not installed (Debian: postgresql-15): the "
                  "shared record is not tested");
        }
        QVERIFY2(server.start(), qPrintable(server.why()));
    }

    void init() {
        database = QString("case%1").arg(++cases);
        QVERIFY2(server.sql("CREATE DATABASE " + database), qPrintable(server.why()));
        record = dir.filePath(database + ".sqlite");
    }

    void rows_reach_the_server_once() {
        const QStringList ids = fill(5);
        {
            record::Store store;
            store.open(record);
            QVERIFY(store.begin(running_attempt("R1", t0.addSecs(99)), bench_context("Bench 3")));
        }
        record::Forwarder forwarder(record,
                                    shared_settings(server.conninfo(PgCluster::admin, database)));
        ForwardResult result = forwarder.forward_pending(QDeadlineTimer(30000));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.forwarded, 5);
        QCOMPARE(result.pending, 1); // the running one waits for its end
        QCOMPARE(count_on_server(), QString("5"));
        QString row;
        // In SQL a null joined with || makes the whole text null, so a single missing column would
        // empty the row. Converting the time to UTC keeps the server's time zone out of the
        // comparison.
        server.sql(QString("SELECT serial || '|' || bench || '|' || outcome || '|' || verdict || "
                           "'|' || write_verdict || '|' || dfu_exit_code || '|' || "
                           "to_char(started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') "
                           "|| '|' || login_user FROM velanto_attempts WHERE attempt_id = '%1'")
                       .arg(ids[2]),
                   &row, database);
        QCOMPARE(row, QString("U0002|Bench 3|verified|needs_upgrade|written_leave_unconfirmed|74|"
                              "2026-01-04 10:00:02.250|technician"));

        // Again: nothing new goes.
        result = forwarder.forward_pending(QDeadlineTimer(30000));
        QVERIFY(result.ok());
        QCOMPARE(result.forwarded, 0);
        // Rows the server has that the record still holds pending (the record's mark was lost,
        // say, in a crash right after the server's commit): sent again, kept once.
        QCOMPARE(record_files::run_sql(record, {"UPDATE attempts SET forwarded = 'pending'"}),
                 QString());
        record::Forwarder another(record,
                                  shared_settings(server.conninfo(PgCluster::admin, database)));
        result = another.forward_pending(QDeadlineTimer(30000));
        QVERIFY2(result.ok(), qPrintable(result.error));
        // Rows that the server already holds count as forwarded again, so the result says 5 while
        // the table stays at 5.
        QCOMPARE(result.forwarded, 5);
        QCOMPARE(count_on_server(), QString("5"));
        QCOMPARE(result.pending, 1);
    }

    // A row that the server refuses for good is set aside with the reason, and the rest go.
    void a_refused_row_is_set_aside_and_not_sent_again() {
        const QStringList ids = fill(3);
        // Outside what the table's check allows.
        QCOMPARE(record_files::run_sql(record, {QString("UPDATE attempts SET percent = 150 "
                                                        "WHERE attempt_id = '%1'")
                                                    .arg(ids[1])}),
                 QString());
        record::Forwarder forwarder(record,
                                    shared_settings(server.conninfo(PgCluster::admin, database)));
        ForwardResult result = forwarder.forward_pending(QDeadlineTimer(30000));
        // A refused row does not make the run fail: ok() holds with 2 sent, 1 set aside and none
        // left pending.
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.forwarded, 2);
        QCOMPARE(result.set_aside, 1);
        QCOMPARE(result.pending, 0);
        record::Store store;
        store.open(record);
        const record::Entry aside = *store.show(ids[1]);
        QCOMPARE(aside.forwarded, record::Forwarded::set_aside);
        // SQLSTATE 23514 is PostgreSQL's code for a violated check constraint, here the one on
        // percent.
        QVERIFY2(aside.forward_reason.startsWith("SQLSTATE 23514"),
                 qPrintable(aside.forward_reason));
        // The sum is 0 only if the row set aside is neither sent nor set aside a second time.
        result = forwarder.forward_pending(QDeadlineTimer(30000));
        QCOMPARE(result.forwarded + result.set_aside, 0);
        QCOMPARE(count_on_server(), QString("2"));
    }

    // The administrator's SQL: a bench's role adds rows of its own bench alone, reads all, and
    // changes none.
    void a_bench_adds_only_its_own_rows() {
        QVERIFY2(
            server.psql({"-f", VELANTO_SHARED_RECORD_SQL}, nullptr, PgCluster::admin, database),
            qPrintable(server.why()));
        // Twice, as after an upgrade of the tool.
        QVERIFY2(
            server.psql({"-f", VELANTO_SHARED_RECORD_SQL}, nullptr, PgCluster::admin, database),
            qPrintable(server.why()));
        // Roles belong to the whole server and not to one database, so the role's name carries the
        // case's database name to stay unique.
        QVERIFY(server.sql("CALL velanto_add_bench('bench3_" + database + "', 'Bench 3')", nullptr,
                           database));
        const QString bench3 = "bench3_" + database;
        // Both benches write to one local record, but the forwarder logs in with the role of Bench
        // 3, so the server has to turn the third row down.
        fill(2, "Bench 3");
        const QStringList others = fill(1, "Bench 4");
        record::Forwarder forwarder(record, shared_settings(server.conninfo(bench3, database)));
        const ForwardResult result = forwarder.forward_pending(QDeadlineTimer(30000));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.forwarded, 2);
        QCOMPARE(result.set_aside, 1);
        QCOMPARE(count_on_server("bench = 'Bench 3'"), QString("2"));
        QCOMPARE(count_on_server("bench = 'Bench 4'"), QString("0"));
        record::Store store;
        store.open(record);
        // SQLSTATE 42501 means insufficient privilege, so it was a missing right that stopped the
        // row and not a check on its values.
        QVERIFY(store.show(others[0])->forward_reason.startsWith("SQLSTATE 42501"));

        QString seen;
        QVERIFY(
            server.psql({"-c", "SELECT count(*) FROM velanto_attempts"}, &seen, bench3, database));
        QCOMPARE(seen, QString("2"));
        // psql() returns false when the server refuses a statement, so each of these has to fail.
        // The count below, made as the administrator, shows that the rows are still there.
        for (const QString& change :
             {QString("UPDATE velanto_attempts SET bench = 'Bench 4'"),
              QString("DELETE FROM velanto_attempts"), QString("DROP TABLE velanto_attempts"),
              QString("CREATE TABLE elsewhere (x int)")}) {
            QVERIFY2(!server.psql({"-c", change}, nullptr, bench3, database), qPrintable(change));
        }
        QCOMPARE(count_on_server(), QString("2"));
    }

    // Where the server is not (no socket): every row stays pending, and the caller is told.
    void a_server_that_is_down_leaves_rows_pending() {
        fill(3);
        // The name of a PostgreSQL socket file contains the port, so with 5999 there is no socket
        // to find in the folder, although the server itself is running on its own port.
        record::Forwarder forwarder(record,
                                    shared_settings(QString("host=%1 port=5999 user=x dbname=%2")
                                                        .arg(server.socket_folder(), database)));
        const ForwardResult result = forwarder.forward_pending(QDeadlineTimer(2500));
        QCOMPARE(result.kind, ForwardResult::Kind::unreachable);
        QCOMPARE(result.pending, 3);
        QCOMPARE(result.forwarded, 0);
        QVERIFY(result.error.contains("could not be reached"));
        QVERIFY2(!result.error.contains(server.socket_folder()), qPrintable(result.error));
        QCOMPARE(pending(), 3);
    }

    // A server that takes the connection and then says nothing (stopped with SIGSTOP), before
    // the connection and in the middle of one: the forwarding returns by its deadline with the
    // rows pending, and once the server answers again they go, once.
    void a_silent_server_leaves_rows_pending_data() {
        QTest::addColumn<bool>("connected_before");
        QTest::newRow("silent when connecting") << false;
        QTest::newRow("silent on a connection made") << true;
    }
    void a_silent_server_leaves_rows_pending() {
        QFETCH(bool, connected_before);
        record::Forwarder forwarder(record,
                                    shared_settings(server.conninfo(PgCluster::admin, database)));
        // This first run has the forwarder talk to the server before the pause, so the silence
        // meets a forwarder that has already connected. Its row is delivered, which leaves waiting
        // at 4 in both data rows.
        if (connected_before) {
            fill(1);
            QVERIFY(forwarder.forward_pending(QDeadlineTimer(30000)).ok());
        }
        fill(4);
        const int waiting = pending();
        QVERIFY(waiting >= 4);
        QVERIFY(server.pause());
        const ForwardResult result = forwarder.forward_pending(QDeadlineTimer(2500));
        // The server goes on before the result is checked, because a failed QVERIFY leaves the
        // function and would keep it stopped for the cases that follow.
        QVERIFY(server.resume());
        QVERIFY2(!result.ok(), qPrintable(record::kind_name(result.kind)));
        QVERIFY(result.kind == ForwardResult::Kind::deadline ||
                result.kind == ForwardResult::Kind::unreachable);
        QCOMPARE(result.forwarded, 0);
        QCOMPARE(result.pending, waiting);
        // The same forwarder is used again, so it has to recover from the run that was cut off.
        // The count below would exceed 4, or 5 with the earlier row, if a row were stored twice.
        const ForwardResult again = forwarder.forward_pending(QDeadlineTimer(30000));
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(again.forwarded, waiting);
        QCOMPARE(count_on_server(), QString::number(connected_before ? 5 : 4));
    }

    // The job forwards in its own thread: the caller's thread is free, and told at the end.
    void a_job_forwards_beside_its_caller() {
        fill(3);
        // The silent server keeps the job busy up to its deadline of 2.5 seconds, which leaves
        // time to see it running and to have a second start refused.
        QVERIFY(server.pause());
        record::ForwardJob job(record,
                               shared_settings(server.conninfo(PgCluster::admin, database)));
        QSignalSpy finished(&job, &record::ForwardJob::finished);
        QVERIFY(job.start(2500));
        QVERIFY(job.is_running());
        QVERIFY(!job.start(2500));
        QVERIFY(finished.wait(60000));
        QVERIFY(server.resume());
        ForwardResult result = finished.takeFirst().at(0).value<ForwardResult>();
        QVERIFY(!result.ok());
        QCOMPARE(result.pending, 3);
        // A job that has finished can be started again. This time wait() blocks until the end, and
        // the result is taken from the job instead of the signal.
        QVERIFY(job.start(30000));
        QVERIFY(job.wait(QDeadlineTimer(60000)));
        result = job.result();
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.forwarded, 3);
    }

    void a_refused_setting_never_connects() {
        fill(2);
        // The connection string itself is good, so only the problem set below can keep the
        // forwarder from connecting.
        record::Settings settings = shared_settings(server.conninfo(PgCluster::admin, database));
        settings.problem = record::Settings::Problem::password_in_shared;
        settings.message = "refused";
        record::Forwarder forwarder(record, settings);
        const ForwardResult result = forwarder.forward_pending(QDeadlineTimer(30000));
        QCOMPARE(result.kind, ForwardResult::Kind::not_set_up);
        // fill() touches the local record alone, so the table may not exist and the count is then
        // empty; a table without rows is accepted too.
        QCOMPARE(count_on_server("true").isEmpty() || count_on_server() == "0", true);
        QCOMPARE(pending(), 2);
    }

    void cleanupTestCase() { server.stop(); }
};

QTEST_GUILESS_MAIN(TestRecordForwarder)
#include "test_record_forwarder.moc"
