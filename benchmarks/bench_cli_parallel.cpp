// Three units upgraded by three velanto-upgrade-cli processes side by side, against the same
// three upgraded one after another: the real program and its bundled dfu-util, against the
// virtual units. Prints the two wall-clock times and their ratio; sets no limit.
//
//   build/benchmarks/bench_cli_parallel [rounds]      (default 3 rounds; the median counts)

#include "cli_process.h"
#include "firmware_image.h"
#include "vunit_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QStringList serials{"206D32A3524E", "3A7F21B04C19", "1B2C3D4E5F60"};
constexpr int run_limit_ms = 300000;

// Three units that need the upgrade, in bootloader mode, back 300 ms after the write.
bool make_units(const VunitBench& bench) {
    ImageGen::FirmwareOptions older;
    older.info.revision = "C1";
    if (!bench.write_file("c1.bin", ImageGen::firmware_image(older)) ||
        !bench.write_file("otp.bin", ImageGen::otp_block())) {
        return false;
    }
    for (int unit = 1; unit <= 3; ++unit) {
        const auto made = bench.vunit({"make", "--unit", QString::number(unit), "--firmware",
                                       bench.file("c1.bin"), "--otp", bench.file("otp.bin"),
                                       "--return-delay-ms", "300"});
        if (made.exit_code != 0) {
            std::fprintf(stderr, "%s\n", qPrintable(made.output));
            return false;
        }
    }
    return true;
}

QStringList upgrade_of(const QString& serial) {
    return {"upgrade", "--serial", serial, "--json", "--wait", "60"};
}

bool verified(const CliProcess::Result& result) {
    if (result.exit_code != 0) {
        std::fprintf(stderr, "upgrade failed (%d): %s%s\n", result.exit_code,
                     result.out.constData(), result.err.constData());
        return false;
    }
    return true;
}

// Milliseconds for the three upgrades; -1 when one of them failed.
qint64 side_by_side(const VunitBench& bench, const QString& runtime) {
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<CliProcess>> processes;
    for (const QString& serial : serials) {
        processes.push_back(std::make_unique<CliProcess>(bench.unit_dir(), runtime));
        processes.back()->start_cli(upgrade_of(serial));
    }
    bool all = true;
    for (auto& process : processes) {
        all = verified(process->finish(run_limit_ms)) && all;
    }
    return all ? clock.elapsed() : -1;
}

qint64 one_after_another(const VunitBench& bench, const QString& runtime) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& serial : serials) {
        if (!verified(
                CliProcess::run(bench.unit_dir(), runtime, upgrade_of(serial), run_limit_ms))) {
            return -1;
        }
    }
    return clock.elapsed();
}

qint64 median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Run by hand from the build tree: the paths the build knows, unless given.
    if (qEnvironmentVariableIsEmpty("VELANTO_CLI_PROGRAM")) {
        qputenv("VELANTO_CLI_PROGRAM", VELANTO_CLI_PROGRAM);
    }
    if (qEnvironmentVariableIsEmpty("VELANTO_VUNIT_TOOLS")) {
        qputenv("VELANTO_VUNIT_TOOLS", VELANTO_VUNIT_TOOLS);
    }
    const int rounds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;

    std::vector<qint64> parallel;
    std::vector<qint64> serial;
    for (int round = 0; round < rounds; ++round) {
        for (bool side : {true, false}) {
            VunitBench bench;
            QTemporaryDir runtime;
            if (!bench.ready() || !runtime.isValid() || !make_units(bench)) {
                std::fprintf(stderr, "cannot set up the virtual units\n");
                return 1;
            }
            const qint64 ms = side ? side_by_side(bench, runtime.path())
                                   : one_after_another(bench, runtime.path());
            if (ms < 0) {
                return 1;
            }
            (side ? parallel : serial).push_back(ms);
        }
    }
    const qint64 p = median(parallel);
    const qint64 s = median(serial);
    std::printf("cli: 3 units upgraded and verified, median of %d rounds\n", rounds);
    std::printf("  side by side (3 processes)   %6lld ms\n", static_cast<long long>(p));
    std::printf("  one after another            %6lld ms\n", static_cast<long long>(s));
    std::printf("  ratio one after another / side by side: %.2f\n", double(s) / double(p));
    return 0;
}
