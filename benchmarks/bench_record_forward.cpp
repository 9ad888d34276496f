// Forwarding of 16 benches at once into one PostgreSQL server: 16 local records of 2,000
// finished attempts each, forwarded by 16 forwarders in threads of their own (each with its
// own SQLite and PostgreSQL connection) into one private server (durable: fsync on), all
// started together. Prints the rows per second over the whole, the slowest bench's time, and
// how long a caller waited on a server that said nothing (stopped with SIGSTOP) with a
// deadline of 2.5 s. Sets no limit.
//
//   build/benchmarks/bench_record_forward [rounds]        (default 3; the median counts)

#include "forwarder.h"
#include "pg_cluster.h"
#include "record_bench_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int benches = 16;
// With 16 benches this makes 32,000 rows a round, the total that both counts are checked against.
constexpr int rows_per_bench = 2000;

// Takes its own copy to sort. An even count gives the upper of the two middle values, index 2 of
// 4, and an empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one round, also for text that atoi reads as 0; the maximum taken over the waits at
    // the end needs a value to point at.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    if (PgCluster::server_programs().isEmpty()) {
        std::printf("forwarding: skipped, PostgreSQL's server programs are not installed "
                    "(Debian: postgresql-15)\n");
        return 0;
    }
    PgCluster server;
    if (!server.start(true)) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.why()));
        return 1;
    }
    QTemporaryDir dir;
    std::vector<double> rates, slowest;
    for (int round = 0; round < rounds; ++round) {
        // A database for each round, so that the row count on the server at its end holds nothing
        // from the rounds before.
        const QString database = QString("round%1").arg(round);
        if (!server.sql("CREATE DATABASE " + database) ||
            !server.psql({"-f", VELANTO_SHARED_RECORD_SQL}, nullptr, PgCluster::admin, database)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.why()));
            return 1;
        }
        std::vector<QString> records;
        for (int bench = 0; bench < benches; ++bench) {
            // The threads below build the role and the bench name again from the same number, so
            // both places have to change together.
            const QString role = QString("bench%1").arg(bench);
            const QString name = QString("Bench %1").arg(bench);
            server.sql(QString("CALL velanto_add_bench('%1', '%2')").arg(role, name), nullptr,
                       database);
            // The database is part of the file name (round0-bench3.sqlite), so each round forwards
            // newly made records and none that an earlier round has already sent.
            records.push_back(dir.filePath(QString("%1-%2.sqlite").arg(database, role)));
            QString why;
            if (!record_bench::make_record(records.back(), rows_per_bench, 500, name, &why)) {
                std::fprintf(stderr, "record: %s\n", qPrintable(why));
                return 1;
            }
        }
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Sized before any thread starts: each thread writes only the element of its own bench,
        // which needs no lock as long as neither vector is resized while they run.
        std::vector<double> took(benches);
        std::vector<record::ForwardResult> results(benches);
        std::vector<std::thread> threads;
        QElapsedTimer clock;
        for (int bench = 0; bench < benches; ++bench) {
            // The bench number is captured by value because the loop goes on changing it; the rest
            // is captured by reference and outlives the threads, which are joined in this same
            // round.
            threads.emplace_back([&, bench] {
                record::Settings settings;
                settings.bench = QString("Bench %1").arg(bench);
                settings.shared = server.conninfo(QString("bench%1").arg(bench), database);
                record::Forwarder forwarder(records[bench], settings);
                // Counted only once the settings and the forwarder exist, so constructing them
                // stays out of both the thread's own time and the whole.
                ++ready;
                while (!go) {
                    std::this_thread::yield();
                }
                QElapsedTimer own;
                own.start();
                results[bench] = forwarder.forward_pending(QDeadlineTimer(600000));
                took[bench] = own.nsecsElapsed() / 1e6;
            });
        }
        while (ready < benches) {
            std::this_thread::yield();
        }
        // Started before the threads are released, so no forwarding can precede it; it is read
        // after the last join and so covers the slowest bench.
        clock.start();
        go = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        const double wall_ms = clock.nsecsElapsed() / 1e6;
        int forwarded = 0;
        for (const record::ForwardResult& result : results) {
            // All threads are joined by now, so the results can be read without a lock, and
            // returning early destroys no running std::thread, which would terminate the program.
            if (!result.ok()) {
                std::fprintf(stderr, "a bench did not finish: %s\n", qPrintable(result.error));
                return 1;
            }
            forwarded += result.forwarded;
        }
        QString on_server;
        server.sql("SELECT count(*) FROM velanto_attempts", &on_server, database);
        // The forwarders' own sum and the server's count must both be 32,000, so a row lost or
        // stored twice fails the run. An empty answer from the server reads as 0 and fails too.
        if (forwarded != benches * rows_per_bench || on_server.toInt() != forwarded) {
            std::fprintf(stderr, "forwarded %d, on the server %s\n", forwarded,
                         qPrintable(on_server));
            return 1;
        }
        // Rows over seconds: 32,000 rows in 4,000 ms give 8,000 rows/s.
        rates.push_back(forwarded / (wall_ms / 1000.0));
        slowest.push_back(*std::max_element(took.begin(), took.end()));
        std::printf("round %d: %d rows in %.0f ms, %.0f rows/s\n", round + 1, forwarded, wall_ms,
                    rates.back());
    }

    // A server that takes connections and answers nothing: how long the caller waits.
    std::vector<double> waits;
    {
        const QString database = "silent";
        server.sql("CREATE DATABASE " + database);
        const QString path = dir.filePath("silent.sqlite");
        QString why;
        record_bench::make_record(path, 100, 10, "Bench 0", &why);
        record::Settings settings;
        settings.bench = "Bench 0";
        settings.shared = server.conninfo(PgCluster::admin, database);
        // Stopped only after the database is created, which needs an answer. The kernel still
        // completes connections to the listening socket of a stopped process, so a client connects
        // and then hears nothing.
        server.pause();
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer clock;
            clock.start();
            {
                // The inner block destroys the job before the clock is read, so a destructor that
                // blocks would show in the figure. The deadline passed to wait starts counting at
                // that call, after start has returned.
                record::ForwardJob job(path, settings);
                job.start(2500);
                job.wait(QDeadlineTimer(2500));
            } // and its end
            waits.push_back(clock.nsecsElapsed() / 1e6);
        }
        // A stopped process does not act on an ordinary termination signal until it is continued,
        // so the server must run again before it can shut down in order.
        server.resume();
    }
    std::printf("| forwarding | figure |\n|---|---|\n");
    std::printf("| %d benches at once, %d rows each, into one server (median of %d) | %.0f rows/s "
                "|\n",
                benches, rows_per_bench, rounds, median(rates));
    std::printf("| the slowest bench's forwarding of its %d rows (median) | %.0f ms |\n",
                rows_per_bench, median(slowest));
    // The longest wait is printed here, not the median, because a single overrun of the deadline
    // is what matters to a caller.
    std::printf(
        "| a caller's wait on a silent server, deadline 2.5 s (longest of %d) | %.0f ms |\n",
        rounds, *std::max_element(waits.begin(), waits.end()));
    return 0;
}
