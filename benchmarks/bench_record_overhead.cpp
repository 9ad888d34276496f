// What the service record adds to an upgrade: `velanto-upgrade-cli upgrade --serial S` of the
// virtual unit (it needs the upgrade, returns 300 ms after the write, fast timing) with the
// record kept, as by default, against the same with `[record] keep=false`, in interleaved pairs
// (the order alternating), the unit given its old image again before each run. With the record
// on, each run begins a running row and finishes it (both synchronous=FULL writes) in a record
// that grows by a row a run, as a user's does; no shared record is set. Prints the medians and
// the median of the pairs' ratios; sets no limit.
//
//   build/benchmarks/bench_record_overhead [pairs]      (default 15)

#include "cli_process.h"
#include "firmware_image.h"
#include "vunit_bench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString serial = "206D32A3524E"; // the virtual unit 1's
constexpr int run_limit_ms = 300000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The unit as it comes to the bench: the old image, in bootloader mode.
bool make_unit(const VunitBench& units) {
    const auto made = units.vunit({"make", "--unit", "1", "--firmware", units.file("c1.bin"),
                                   "--otp", units.file("otp.bin"), "--return-delay-ms", "300"});
    if (made.exit_code != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(made.output));
    }
    return made.exit_code == 0;
}

// Milliseconds from the first event of one kind to the first of another, by their times.
double between(const CliProcess::Result& result, const QString& from, const QString& to) {
    const auto moment = [&result](const QString& kind) {
        const QList<QJsonObject> found = result.of(kind);
        return found.isEmpty()
                   ? QDateTime()
                   : QDateTime::fromString(found.front()["time"].toString(), Qt::ISODateWithMs);
    };
    return double(moment(from).msecsTo(moment(to)));
}

struct Run {
    double ms = -1;      // from the start to the end of the process; -1: it failed
    double first_ms = 0; // unit found to unit read: the running row's write, beside the reads
    double last_ms = 0;  // verified to finished: the finished row's write
};

// One upgrade; ms -1 when it did not end verified or recorded as asked.
Run upgrade(const VunitBench& units, const QString& runtime, const QString& config, bool kept) {
    if (!make_unit(units)) {
        return {};
    }
    CliProcess cli(units.unit_dir(), runtime);
    cli.set_variable("XDG_CONFIG_HOME", config);
    QElapsedTimer clock;
    clock.start();
    cli.start_cli({"upgrade", "--serial", serial, "--json", "--wait", "60"});
    const CliProcess::Result result = cli.finish(run_limit_ms);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (result.exit_code != 0 || result.of("verified").size() != 1 ||
        result.of("recorded").size() != (kept ? 1 : 0)) {
        std::fprintf(stderr, "upgrade (record %s) failed (%d): %s%s\n", kept ? "on" : "off",
                     result.exit_code, result.out.constData(), result.err.constData());
        return {};
    }
    return {ms, between(result, "unit_found", "unit_read"),
            between(result, "verified", "finished")};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VELANTO_CLI_PROGRAM")) {
        qputenv("VELANTO_CLI_PROGRAM", VELANTO_CLI_PROGRAM);
    }
    if (qEnvironmentVariableIsEmpty("VELANTO_VUNIT_TOOLS")) {
        qputenv("VELANTO_VUNIT_TOOLS", VELANTO_VUNIT_TOOLS);
    }
    qunsetenv("VELANTO_RECORD_SHARED");
    const int pairs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 15;

    VunitBench units;
    QTemporaryDir runtime;
    QTemporaryDir folders;
    ImageGen::FirmwareOptions older;
    older.info.revision = "C1";
    if (!units.ready() || !runtime.isValid() || !folders.isValid() ||
        !units.write_file("c1.bin", ImageGen::firmware_image(older)) ||
        !units.write_file("otp.bin", ImageGen::otp_block())) {
        std::fprintf(stderr, "cannot set up the virtual unit\n");
        return 1;
    }
    // The two users' settings: none (the record kept), and keep=false.
    const QString on = folders.filePath("on");
    const QString off = folders.filePath("off");
    QDir().mkpath(on);
    QDir().mkpath(off + "/velanto");
    QFile conf(off + "/velanto/velanto-upgrade.conf");
    if (!conf.open(QIODevice::WriteOnly) || conf.write("[record]\nkeep=false\n") <= 0) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    conf.close();

    std::vector<double> with, without, ratios, first_with, first_without, last_with, last_without;
    for (int pair = 0; pair < pairs; ++pair) {
        Run kept;
        Run not_kept;
        for (const bool record :
             pair % 2 == 0 ? std::vector<bool>{true, false} : std::vector<bool>{false, true}) {
            const Run run = upgrade(units, runtime.path(), record ? on : off, record);
            if (run.ms < 0) {
                return 1;
            }
            (record ? kept : not_kept) = run;
        }
        with.push_back(kept.ms);
        without.push_back(not_kept.ms);
        ratios.push_back(kept.ms / not_kept.ms);
        first_with.push_back(kept.first_ms);
        first_without.push_back(not_kept.first_ms);
        last_with.push_back(kept.last_ms);
        last_without.push_back(not_kept.last_ms);
    }
    const QString record = runtime.filePath("data/velanto-upgrade/service-record.sqlite");
    std::printf("| upgrade of the virtual unit, %d interleaved pairs | record on (median) | "
                "record off, keep=false (median) | ratio (median of pairs) | spread of the "
                "ratio |\n",
                pairs);
    std::printf("|---|---|---|---|---|\n");
    std::printf("| velanto-upgrade-cli upgrade --serial S | %.0f ms | %.0f ms | %.3fx | %.3fx to "
                "%.3fx |\n",
                median(with), median(without), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("| unit found to unit read (the running row's write beside the reads) | %.0f ms | "
                "%.0f ms | | |\n",
                median(first_with), median(first_without));
    std::printf("| verified to finished (the finished row's write) | %.0f ms | %.0f ms | | |\n",
                median(last_with), median(last_without));
    std::printf("record after the runs: %lld bytes\n", QFile(record).size());
    return 0;
}
