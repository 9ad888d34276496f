// `history --serial S` on a record of 100,000 attempts (1,000 units, 100 attempts each), against
// the sqlite3 tool running the same query on the same file. Rows, each the median of its
// rounds, the sides alternating:
//   the command: a whole process each, as a user runs it: `velanto-upgrade-cli history
//              --serial S` (the record under XDG_DATA_HOME, no settings file) against
//              `sqlite3 -readonly FILE QUERY`, both printing the same 100 rows; its ratio is the
//              median of the pairs' ratios
//   the query: R histories in one process (the history reader that the command uses, and its
//              plain lines) against one sqlite3 reading R statements, per query
//   through Qt SQL: the store's own history (Store::history and the plain lines), which the
//              command used before, and Qt SQL's QSQLITE driver alone stepping through the same
//              rows (every value read as Qt hands it, nothing done with it)
// Output goes to /dev/null on both sides. Prints the table; sets no limit.
//
//   build/benchmarks/bench_record_history [rounds]        (default 15)

#include "formats.h"
#include "history_reader.h"
#include "record_bench_data.h"
#include "store.h"

#include <QCoreApplication>
#include <QDir>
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

const QString cli_program = qEnvironmentVariableIsEmpty("VELANTO_CLI_PROGRAM")
                                ? QString(VELANTO_CLI_PROGRAM)
                                : qEnvironmentVariable("VELANTO_CLI_PROGRAM");

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double
run_process(const QString& program, const QStringList& arguments, const QString& input = QString(),
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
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
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    QTemporaryDir dir;
    // Where the command line looks for the user's record; no settings file of the user's.
    QProcessEnvironment user = QProcessEnvironment::systemEnvironment();
    user.insert("XDG_DATA_HOME", dir.filePath("data"));
    user.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    user.remove("VELANTO_RECORD_SHARED");
    QDir().mkpath(dir.filePath("data/velanto-upgrade"));
    const QString path = dir.filePath("data/velanto-upgrade/service-record.sqlite");
    QString why;
    QElapsedTimer made;
    made.start();
    if (!record_bench::make_record(path, attempts, units, "Bench 3", &why)) {
        std::fprintf(stderr, "the record could not be made: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("record of %d attempts at %d units made in %lld ms (%lld bytes)\n", attempts, units,
                made.elapsed(), QFile(path).size());

    // The same rows on all sides.
    record::Store store;
    store.open(path);
    record::HistoryFilter filter;
    filter.serial = serial;
    const QString store_lines = record::write_entries(store.history(filter), record::Format::text);
    store.close();
    record::HistoryReader reader;
    reader.open(path);
    QProcess cli;
    cli.setProcessEnvironment(user);
    cli.start(cli_program, {"history", "--serial", serial});
    cli.waitForFinished(-1);
    const QString cli_lines = QString::fromLocal8Bit(cli.readAllStandardOutput());
    QProcess check;
    check.start("sqlite3", {"-readonly", path, sqlite_query});
    check.waitForFinished(-1);
    const int sqlite_rows = check.readAllStandardOutput().count('\n');
    if (cli_lines != store_lines || store_lines.count('\n') != 100 || sqlite_rows != 100) {
        std::fprintf(stderr, "rows: store %d, command %d (%s), sqlite3 %d (100 expected)\n",
                     int(store_lines.count('\n')), int(cli_lines.count('\n')),
                     cli_lines == store_lines ? "the same lines" : "other lines", sqlite_rows);
        return 1;
    }
    store.open(path);

    const QString script = dir.filePath("queries.sql");
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < queries_per_round; ++i) {
            file.write(sqlite_query.toUtf8() + "\n");
        }
    }
    FILE* null = std::fopen("/dev/null", "w");
    std::vector<double> ours_query, theirs_query, ours_command, theirs_command, command_ratio,
        store_query, qt_fetch;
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
                    record::write_entries(*reader.history(filter, record::RowPart::plain_line),
                                          record::Format::text)
                        .toUtf8();
                std::fwrite(out.constData(), 1, out.size(), null);
            }
            ours_query.push_back(clock.nsecsElapsed() / 1e6 / queries_per_round);
        };
        auto through_store = [&] {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < queries_per_round; ++i) {
                const QByteArray out =
                    record::write_entries(store.history(filter), record::Format::text).toUtf8();
                std::fwrite(out.constData(), 1, out.size(), null);
            }
            store_query.push_back(clock.nsecsElapsed() / 1e6 / queries_per_round);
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
                run_process(cli_program, {"history", "--serial", serial}, QString(), user));
        };
        auto their_command = [&] {
            theirs_command.push_back(run_process("sqlite3", {"-readonly", path, sqlite_query}));
        };
        if (round % 2 == 0) {
            ours();
            theirs();
            through_store();
            qt_only();
            our_command();
            their_command();
        } else {
            qt_only();
            through_store();
            theirs();
            ours();
            their_command();
            our_command();
        }
        command_ratio.push_back(ours_command.back() / theirs_command.back());
    }
    std::fclose(null);
    const double q_ours = median(ours_query), q_theirs = median(theirs_query);
    const double c_ours = median(ours_command), c_theirs = median(theirs_command);
    std::printf("| history --serial S, 100 of 100,000 attempts | record | sqlite3 | ratio |\n");
    std::printf("|---|---|---|---|\n");
    std::printf("| the command, velanto-upgrade-cli against sqlite3 (median of %d processes each; "
                "ratio: median of the pairs', %.2fx to %.2fx) | %.2f ms | %.2f ms | %.2fx |\n",
                rounds, *std::min_element(command_ratio.begin(), command_ratio.end()),
                *std::max_element(command_ratio.begin(), command_ratio.end()), c_ours, c_theirs,
                median(command_ratio));
    std::printf("| the query, the history reader (median per query, %d a round, %d rounds) | "
                "%.3f ms | %.3f ms | %.2fx |\n",
                queries_per_round, rounds, q_ours, q_theirs, q_ours / q_theirs);
    const double q_store = median(store_query);
    std::printf("| the query through Qt SQL, the store's history | %.3f ms | %.3f ms | %.2fx |\n",
                q_store, q_theirs, q_store / q_theirs);
    const double q_qt = median(qt_fetch);
    std::printf(
        "| Qt SQL's fetch of the same rows alone, the floor under the store's query | %.3f ms | "
        "%.3f ms | %.2fx |\n",
        q_qt, q_theirs, q_qt / q_theirs);
    return 0;
}
