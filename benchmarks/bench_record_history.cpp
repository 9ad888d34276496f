// `history --serial S` on a record of 100,000 attempts (1,000 units, 100 attempts each):
// the record's own path (Store::history and the plain lines) against the sqlite3 tool running
// the same query on the same file. Two rows, each the median of its rounds, the two sides
// alternating:
//   the query: R queries in one process each (the store opened once, one sqlite3 reading R
//              statements), per query
//   the command: a whole process each, started, opened, queried, printed and ended (this
//              program's own history mode against `sqlite3 -readonly FILE QUERY`)
//   Qt's fetch: the floor under the record's query, Qt SQL's QSQLITE driver alone stepping
//              through the same rows (every value read as Qt hands it, nothing done with it)
// Output goes to /dev/null on both sides. Prints the table; sets no limit.
//
//   build/benchmarks/bench_record_history [rounds]        (default 15)

#include "formats.h"
#include "record_bench_data.h"
#include "store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int attempts = 100000;
constexpr int units = 1000;
constexpr int queries_per_round = 200;
const QString serial = "sn00000417"; // in another case than stored: the lookup ignores case

const QString sqlite_query =
    "SELECT attempt_id, origin, serial, usb_path, product, revision_before, revision_after, "
    "verdict, image_revision, image_sha256, phase, percent, write_verdict, outcome, fault, "
    "dfu_exit_code, started_at, ended_at, bench, host, login_user, program_version, "
    "dfu_util_version, pid, process_start, boot_id, forwarded, forward_reason FROM attempts "
    "WHERE serial = '" +
    serial + "' ORDER BY started_at DESC, rowid DESC;";

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The history command as the command line would run it: open, query, print.
int history_command(const QString& path, const QString& wanted) {
    record::Store store;
    if (!store.open(path).readable()) {
        return 1;
    }
    record::HistoryFilter filter;
    filter.serial = wanted;
    const QByteArray out =
        record::write_entries(store.history(filter), record::Format::text).toUtf8();
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}

double run_process(const QString& program, const QStringList& arguments,
                   const QString& input = QString()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PGPASSWORD");
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!input.isEmpty()) {
        process.setStandardInputFile(input);
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "history") {
        return history_command(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString path = dir.filePath("service-record.sqlite");
    QString why;
    QElapsedTimer made;
    made.start();
    if (!record_bench::make_record(path, attempts, units, "Bench 3", &why)) {
        std::fprintf(stderr, "the record could not be made: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("record of %d attempts at %d units made in %lld ms (%lld bytes)\n", attempts, units,
                made.elapsed(), QFile(path).size());

    // The same rows on both sides.
    record::Store store;
    store.open(path);
    record::HistoryFilter filter;
    filter.serial = serial;
    const size_t rows = store.history(filter).size();
    QProcess check;
    check.start("sqlite3", {"-readonly", path, sqlite_query});
    check.waitForFinished(-1);
    const int sqlite_rows = check.readAllStandardOutput().count('\n');
    if (rows != 100 || sqlite_rows != 100) {
        std::fprintf(stderr, "rows: store %zu, sqlite3 %d (100 expected)\n", rows, sqlite_rows);
        return 1;
    }

    const QString script = dir.filePath("queries.sql");
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < queries_per_round; ++i) {
            file.write(sqlite_query.toUtf8() + "\n");
        }
    }
    FILE* null = std::fopen("/dev/null", "w");
    std::vector<double> ours_query, theirs_query, ours_command, theirs_command, qt_fetch;
    QSqlDatabase bare = QSqlDatabase::addDatabase("QSQLITE", "bare");
    bare.setDatabaseName(path);
    bare.setConnectOptions("QSQLITE_OPEN_READONLY");
    bare.open();
    QSqlQuery bare_query(bare);
    bare_query.setForwardOnly(true);
    bare_query.prepare(sqlite_query);
    for (int round = 0; round < rounds; ++round) {
        auto ours = [&] {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < queries_per_round; ++i) {
                const QByteArray out =
                    record::write_entries(store.history(filter), record::Format::text).toUtf8();
                std::fwrite(out.constData(), 1, out.size(), null);
            }
            ours_query.push_back(clock.nsecsElapsed() / 1e6 / queries_per_round);
        };
        auto theirs = [&] {
            // One process for the round: its start and end spread over the queries.
            theirs_query.push_back(run_process("sqlite3", {"-readonly", path}, script) /
                                   queries_per_round);
        };
        auto qt_only = [&] {
            QElapsedTimer clock;
            clock.start();
            qint64 seen = 0;
            for (int i = 0; i < queries_per_round; ++i) {
                bare_query.exec();
                while (bare_query.next()) {
                    seen += bare_query.value(0).isValid();
                }
            }
            qt_fetch.push_back(clock.nsecsElapsed() / 1e6 / queries_per_round);
            if (seen != qint64(queries_per_round) * 100) {
                std::fprintf(stderr, "Qt's fetch saw %lld rows\n", seen);
            }
        };
        auto our_command = [&] {
            ours_command.push_back(
                run_process(QCoreApplication::applicationFilePath(), {"history", path, serial}));
        };
        auto their_command = [&] {
            theirs_command.push_back(run_process("sqlite3", {"-readonly", path, sqlite_query}));
        };
        if (round % 2 == 0) {
            ours();
            theirs();
            qt_only();
            our_command();
            their_command();
        } else {
            qt_only();
            theirs();
            ours();
            their_command();
            our_command();
        }
    }
    std::fclose(null);
    const double q_ours = median(ours_query), q_theirs = median(theirs_query);
    const double c_ours = median(ours_command), c_theirs = median(theirs_command);
    std::printf("| history --serial S, 100 of 100,000 attempts | record | sqlite3 | ratio |\n");
    std::printf("|---|---|---|---|\n");
    std::printf("| the query (median per query, %d a round, %d rounds) | %.3f ms | %.3f ms | "
                "%.2fx |\n",
                queries_per_round, rounds, q_ours, q_theirs, q_ours / q_theirs);
    std::printf("| the command (median of %d processes) | %.2f ms | %.2f ms | %.2fx |\n", rounds,
                c_ours, c_theirs, c_ours / c_theirs);
    const double q_qt = median(qt_fetch);
    std::printf(
        "| Qt's fetch of the same rows alone, the floor under the query | %.3f ms | %.3f ms "
        "| %.2fx |\n",
        q_qt, q_theirs, q_qt / q_theirs);
    return 0;
}
