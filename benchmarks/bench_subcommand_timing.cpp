// The bench subcommand of velanto-upgrade-cli against the virtual units, timed three ways;
// prints the figures and sets no limit:
//   1. from a unit appearing to the bench's first dfu-util write command for it, polling and
//      udev (udev's events from the bench's stand-in file), the median of 20 units each;
//   2. 8 units plugged in at once, until all 8 are verified, against one unit alone;
//   3. 20 units one after another through one bench, against `upgrade --serial` run by hand
//      for each: the bench's time per unit beside the hand's.
//
//   build/benchmarks/bench_subcommand_timing [units-for-the-first [figures]]
//   (default 20 units; figures "123", all three)

#include "cli_process.h"
#include "firmware_image.h"
#include "vunit_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int limit_ms = 300000;

double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A bench of its own, on a fresh unit directory, with its stand-in for udev's events.
class Setup {
public:
    Setup() {
        ImageGen::FirmwareOptions older;
        older.info.revision = "C1";
        units.write_file("c1.bin", ImageGen::firmware_image(older));
        units.write_file("otp.bin", ImageGen::otp_block());
        fifo = runtime.filePath("udev-events");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        events = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    }
    ~Setup() { ::close(events); }

    // A unit that needs the upgrade, unplugged; with the serial given, or one of its own.
    bool make(int unit, const QString& serial = QString()) {
        QStringList arguments{"make",
                              "--unit",
                              QString::number(unit),
                              "--firmware",
                              units.file("c1.bin"),
                              "--otp",
                              units.file("otp.bin"),
                              "--return-delay-ms",
                              "300",
                              "--detached"};
        if (!serial.isEmpty()) {
            arguments << "--serial" << serial;
        }
        const auto made = units.vunit(arguments);
        if (made.exit_code != 0) {
            std::fprintf(stderr, "%s\n", qPrintable(made.output));
        }
        return made.exit_code == 0;
    }
    bool plug(int unit, bool in) {
        return units.vunit({in ? "attach" : "detach", "--unit", QString::number(unit)}).exit_code ==
               0;
    }
    void send(const QString& action, int unit) {
        const QByteArray line =
            QString("%1 483/df11/2200 /devices/usb1/1-%2\n").arg(action).arg(unit).toUtf8();
        if (::write(events, line.constData(), size_t(line.size())) != line.size()) {
            std::fprintf(stderr, "cannot write the stand-in's event\n");
        }
    }
    int bus_runs() const {
        const auto match =
            QRegularExpression("(\\d+) dfu-util run").match(units.vunit({"status"}).output);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // Until `more` dfu-util runs after the count `since` have listed the bus.
    void wait_for_bus_runs(int since, int more) const {
        while (bus_runs() < since + more) {
            QThread::msleep(20);
        }
    }

    std::unique_ptr<CliProcess> bench(bool udev, const QStringList& arguments) {
        auto process = std::make_unique<CliProcess>(units.unit_dir(), runtime.path());
        if (udev) {
            process->set_variable("VELANTO_BENCH_UDEV_EVENTS", fifo);
        } else {
            process->set_variable("VELANTO_BENCH_DETECTION", "polling");
        }
        process->start_cli(QStringList{"bench", "--json"} + arguments);
        process->wait_for_output("\"event\":\"bench_started\"", limit_ms);
        return process;
    }

    VunitBench units;
    QTemporaryDir runtime;
    QString fifo;
    int events = -1;
};

// The log lines of the downloads started: "Start  ".../dfu-util" (..., "-D", ...)".
int starts_of_downloads(const QByteArray& log) {
    int starts = 0;
    for (const QByteArray& line : log.split('\n')) {
        starts += line.startsWith("Start ") && line.contains("\"-D\"") ? 1 : 0;
    }
    return starts;
}

// Milliseconds from the unit's plugging in to the line of the download's start in the
// bench's log (standard error, --verbose), for `rounds` plugs of one unit.
std::vector<double> appearance_to_write(bool udev, int rounds) {
    Setup setup;
    setup.make(1);
    auto bench = setup.bench(udev, {"--verbose", "--wait", "60"});
    bench->setReadChannel(QProcess::StandardError);
    std::vector<double> figures;
    QByteArray log;
    for (int round = 0; round < rounds; ++round) {
        log += bench->readAllStandardError();
        setup.plug(1, true);
        QElapsedTimer clock;
        clock.start();
        if (udev) {
            setup.send("add", 1);
        }
        const int seen = starts_of_downloads(log);
        while (starts_of_downloads(log) == seen && clock.elapsed() < limit_ms) {
            bench->waitForReadyRead(2);
            log += bench->readAllStandardError();
        }
        figures.push_back(clock.nsecsElapsed() / 1e6);
        bench->wait_for_output("\"event\":\"finished\"", limit_ms, round + 1);
        // Away, seen away, and the image of old again, for the next plug.
        const int runs = setup.bus_runs();
        setup.plug(1, false);
        if (udev) {
            setup.send("remove", 1);
        }
        // Polling: a listing begun after the unplug; udev: the listing of the remove event.
        setup.wait_for_bus_runs(runs, udev ? 1 : 2);
        setup.make(1);
    }
    bench->kill();
    bench->finish(limit_ms);
    return figures;
}

// Milliseconds from plugging in `count` units at once to the last one's end.
double plugged_together(int count) {
    Setup setup;
    for (int unit = 1; unit <= count; ++unit) {
        setup.make(unit);
    }
    auto bench = setup.bench(true, {"--count", QString::number(count), "--wait", "60"});
    QElapsedTimer clock;
    clock.start();
    for (int unit = 1; unit <= count; ++unit) {
        setup.plug(unit, true);
    }
    setup.send("add", 1);
    const CliProcess::Result result = bench->finish(limit_ms);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (result.exit_code != 0) {
        std::fprintf(stderr, "bench ended with %d\n", result.exit_code);
    }
    return elapsed;
}

// The virtual bus holds 9 units at most: the units one after another take 8 ports in turn,
// each port's unit replaced by a fresh one with a serial of its own.
constexpr int ports = 8;

QString serial_of(int unit) {
    return QString("%1").arg(0xB0000000u + unsigned(unit), 12, 16, QChar('0')).toUpper();
}

// Milliseconds per unit: the bench's, from each plug to its unit's end, and the hand's, one
// `upgrade --serial` process per unit.
std::pair<double, double> one_after_another(int count) {
    std::vector<double> by_bench;
    {
        Setup setup;
        auto bench = setup.bench(true, {"--count", QString::number(count), "--wait", "60"});
        for (int unit = 0; unit < count; ++unit) {
            const int port = unit % ports + 1;
            if (unit >= ports) {
                setup.plug(port, false);
                setup.send("remove", port);
            }
            setup.make(port, serial_of(unit));
            setup.plug(port, true);
            QElapsedTimer clock;
            clock.start();
            setup.send("add", port);
            bench->wait_for_output("\"event\":\"finished\"", limit_ms, unit + 1);
            by_bench.push_back(clock.nsecsElapsed() / 1e6);
        }
        bench->finish(limit_ms);
    }
    std::vector<double> by_hand;
    {
        Setup setup;
        for (int unit = 0; unit < count; ++unit) {
            const int port = unit % ports + 1;
            setup.make(port, serial_of(unit));
            setup.plug(port, true);
            QElapsedTimer clock;
            clock.start();
            const CliProcess::Result result = CliProcess::run(
                setup.units.unit_dir(), setup.runtime.path(),
                {"upgrade", "--serial", serial_of(unit), "--json", "--wait", "60"}, limit_ms);
            by_hand.push_back(clock.nsecsElapsed() / 1e6);
            if (result.exit_code != 0) {
                std::fprintf(stderr, "upgrade of %s ended with %d\n", qPrintable(serial_of(unit)),
                             result.exit_code);
            }
            setup.plug(port, false);
        }
    }
    return {median(by_bench), median(by_hand)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("VELANTO_CLI_PROGRAM", VELANTO_CLI_PROGRAM);
    qputenv("VELANTO_VUNIT_TOOLS", VELANTO_VUNIT_TOOLS);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    // Which figures: "123" (default) or any of the digits.
    const QString which = argc > 2 ? QString(argv[2]) : QString("123");
    if (which.contains('1')) {
        const double polling = median(appearance_to_write(false, rounds));
        const double udev = median(appearance_to_write(true, rounds));
        std::printf(
            "appearance to first write command, median of %d: polling %.0f ms (goal < 1200), "
            "udev %.0f ms (goal < 200)\n",
            rounds, polling, udev);
    }
    if (which.contains('2')) {
        std::vector<double> ones, eights;
        for (int round = 0; round < 3; ++round) {
            ones.push_back(plugged_together(1));
            eights.push_back(plugged_together(8));
        }
        std::printf("plugged together, median of 3: 1 unit %.0f ms, 8 units %.0f ms, ratio %.2f "
                    "(goal < 1.5)\n",
                    median(ones), median(eights), median(eights) / median(ones));
    }
    if (which.contains('3')) {
        const auto [bench, hand] = one_after_another(20);
        std::printf("20 units one after another, median per unit: bench %.0f ms, upgrade by hand "
                    "%.0f ms, the bench's overhead %+.0f ms\n",
                    bench, hand, bench - hand);
    }
    return 0;
}
