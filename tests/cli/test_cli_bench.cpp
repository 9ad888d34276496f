// velanto-upgrade-cli bench against virtual units that are made unplugged and then plugged in,
// one after another and together: the real program, its bundled dfu-util and the virtual
// libusb. Each test function is a ctest test of its own.

#include "cli_process.h"
#include "firmware_image.h"
#include "pg_cluster.h"
#include "vunit_bench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An upper limit for one wait, not a pause: the waits return as soon as their condition holds, so
// a generous value costs time only when a test fails.
constexpr int run_limit_ms = 180000;
// Used for units whose test gives no --return-delay-ms of its own.
constexpr int return_delay_ms = 300;

// make_unit passes no serial number, so these have to match what the vunit tool gives units 1 to
// 4; the tests look up unit n's events under serial_n.
const QString serial_1 = "206D32A3524E";
const QString serial_2 = "3A7F21B04C19";
const QString serial_3 = "1B2C3D4E5F60";
const QString serial_4 = "4C5D6E7F8091";

// Only type and revision are set here; the other fields keep the generator's defaults. Two calls
// with the same arguments are taken to give the same bytes, since tests build the image anew to
// check that a flash is unchanged.
QByteArray image_of(quint8 type, const QString& revision) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.revision = revision;
    return ImageGen::firmware_image(options);
}

QByteArray otp_of(quint8 type, bool blank = false) {
    ImageGen::OtpOptions options;
    options.type = type;
    options.blank = blank;
    return ImageGen::otp_block(options);
}

// The image the tests expect in a unit's flash after an upgrade. A file that cannot be opened
// gives an empty array, which initTestCase turns into a failure before the first test runs.
QByteArray program_image() {
    QFile file(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/firmware.bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A unit of a row: what it holds, the virtual unit's options and the fault armed in it.
struct PluggedUnit {
    QString kind; // C1 (needs the upgrade), C2 (current), J9 (another product), blank OTP
    // Put after the standard arguments of "vunit make", for example {"--serial", ...} to override
    // the serial number.
    QStringList make;
    // The arguments that follow the unit number in "vunit fault"; empty means that no fault is
    // armed.
    QStringList fault;
};

} // namespace

// Lets Qt Test carry a QList<PluggedUnit> in a data column. The macro has to stand at global
// scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(PluggedUnit)

namespace {

// An empty serial matches the events of all units, and also those that carry no serial. The order
// of the output is kept, so the first match is the earliest.
QList<QJsonObject> of(const QList<QJsonObject>& events, const QString& name,
                      const QString& serial = QString()) {
    QList<QJsonObject> found;
    for (const QJsonObject& event : events) {
        if (event["event"].toString() == name &&
            (serial.isEmpty() || event["serial"].toString() == serial)) {
            found << event;
        }
    }
    return found;
}

// Gives the place of the first match in the output, which the tests compare to tell what happened
// earlier; -1 if there is none.
int index_of(const QList<QJsonObject>& events, const QString& name, const QString& serial) {
    for (int i = 0; i < events.size(); ++i) {
        if (events[i]["event"].toString() == name && events[i]["serial"].toString() == serial) {
            return i;
        }
    }
    return -1;
}

} // namespace

// A test makes units, plugs them in, starts the bench and waits for marks in its output; after
// finish() it judges the events, the exit status and the units' flash. Units and working folders
// are new for each test and each data row, so no state passes from one to the next.
class TestCliBench : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VunitBench> units;
    std::unique_ptr<QTemporaryDir> runtime;
    // The FIFO that stands in for udev, open for writing; -1 until start_bench first needs it, and
    // again after cleanup().
    int events_fd = -1;

    // The helpers that check with QVERIFY return void, because the macro leaves the function with
    // a bare return when a check fails.
    void vunit(const QStringList& arguments) {
        const auto done = units->vunit(arguments);
        QVERIFY2(done.exit_code == 0, qPrintable(arguments.join(" ") + ": " + done.output));
    }

    // Made unplugged; the test plugs it in.
    void make_unit(int unit, const PluggedUnit& made) {
        // The starting point is a current unit: the program's own image with a one-time block of
        // product type 3. "C2" and any kind not named below keep it.
        QByteArray image = program_image();
        QByteArray otp = otp_of(3);
        if (made.kind == "C1") {
            image = image_of(3, "C1");
        } else if (made.kind == "J9") {
            image = image_of(43, "J1");
            otp = otp_of(43);
        } else if (made.kind == "blank OTP") {
            // The flash is that of a normal C1 unit; only the one-time block is blank, so a
            // refusal can come from that block alone.
            image = image_of(3, "C1");
            otp = otp_of(3, true);
        }
        // The unit number is part of the file names, so several units of one test do not overwrite
        // each other's files.
        const QString image_file = QString("image_%1.bin").arg(unit);
        const QString otp_file = QString("otp_%1.bin").arg(unit);
        QVERIFY(units->write_file(image_file, image) && units->write_file(otp_file, otp));
        QStringList make{"make",
                         "--unit",
                         QString::number(unit),
                         "--firmware",
                         units->file(image_file),
                         "--otp",
                         units->file(otp_file),
                         "--detached"};
        // The default is added only if the test gave no delay, so the option never appears twice.
        if (!made.make.contains("--return-delay-ms")) {
            make << "--return-delay-ms" << QString::number(return_delay_ms);
        }
        vunit(make + made.make);
        if (!made.fault.isEmpty()) {
            // For unit 2 with {"corrupt-read", "--address", "0x08010000"} this runs "fault --unit
            // 2 corrupt-read --address 0x08010000".
            vunit(QStringList{"fault", "--unit", QString::number(unit)} + made.fault);
        }
    }

    // Changes the virtual bus only. A polling bench finds out by itself; one that reads the FIFO
    // also needs the matching send().
    void plug(int unit, bool in) {
        vunit({in ? "attach" : "detach", "--unit", QString::number(unit)});
    }

    // Reads the flash through the vunit tool, not through the bench, so it checks independently
    // what the bench reports. A failed dump gives an empty array, which does not equal the
    // expected image and so fails the comparison.
    QByteArray flash_of(int unit, int length) {
        const QString out = units->file(QString("dump_%1.bin").arg(unit));
        const auto done = units->vunit({"dump", "--unit", QString::number(unit), "--flash",
                                        "--length", QString::number(length), "--out", out});
        return done.exit_code == 0 ? units->read_file(QString("dump_%1.bin").arg(unit))
                                   : QByteArray();
    }

    // dfu-util runs on the virtual bus so far, as the unit directory counts them.
    int bus_runs() {
        const QString status = units->vunit({"status"}).output;
        const auto match = QRegularExpression("(\\d+) dfu-util run").match(status);
        // The count is taken from the status text; -1 stands for a text without one.
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // Waits until the bus has been listed `more` more times: later listings than any that
    // could have begun before now.
    bool wait_for_bus_runs(int more) {
        // With 12 runs so far and more = 3, the wait ends at 15. Tests use it to show that
        // something does not happen: the bench must have had the chance to look again before
        // silence proves anything.
        const int goal = bus_runs() + more;
        QElapsedTimer clock;
        clock.start();
        while (bus_runs() < goal) {
            if (clock.elapsed() > run_limit_ms) {
                return false;
            }
            // Each look asks the vunit tool for its status, so the loop pauses between them.
            QThread::msleep(100);
        }
        return true;
    }

    // udev_stand_in: the bench reads its events from a FIFO that send() writes, else it polls.
    std::unique_ptr<CliProcess> start_bench(const QStringList& arguments, bool udev_stand_in,
                                            bool own_group = false) {
        // Returns once the process was started, not once the bench is ready; a test that depends
        // on that waits for bench_started. All variables have to be set before start_cli, so a
        // test that needs others builds its CliProcess itself.
        auto bench = std::make_unique<CliProcess>(units->unit_dir(), runtime->path(), own_group);
        bench->set_variable("VELANTO_BENCH", "bench-7");
        if (udev_stand_in) {
            const QString fifo = runtime->filePath("udev-events");
            // A second bench in the same test shares the FIFO that is already open.
            if (events_fd < 0) {
                ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
                // On Linux, O_RDWR opens a FIFO at once, without waiting for a reader, and while
                // this descriptor is open the bench meets no end of file. A line sent before the
                // bench opens the FIFO waits in it. O_CLOEXEC keeps the descriptor out of the
                // programs that the test starts.
                events_fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
            }
            bench->set_variable("VELANTO_BENCH_UDEV_EVENTS", fifo);
        } else {
            bench->set_variable("VELANTO_BENCH_DETECTION", "polling");
        }
        bench->start_cli(QStringList{"bench"} + arguments);
        return bench;
    }

    // send("add", "1-2") writes "add 483/df11/2200 /devices/pci0000:00/usb1/1-2" and a newline. It
    // needs a start_bench with udev_stand_in before it, which opens events_fd.
    void send(const QString& action, const QString& path) {
        const QByteArray line =
            (action + " 483/df11/2200 /devices/pci0000:00/usb1/" + path + "\n").toUtf8();
        // A failed or partial write fails the test here, rather than later as a wait that runs
        // out.
        QCOMPARE(::write(events_fd, line.constData(), size_t(line.size())), ssize_t(line.size()));
    }

    static void check_json(const CliProcess::Result& result) {
        QVERIFY2(result.json_problem.isEmpty(), qPrintable("not JSON: " + result.json_problem));
        // front() and last() below need at least one event; if there is none, the program's error
        // output is shown as the likely reason.
        QVERIFY2(!result.events.isEmpty(), result.err.constData());
        QCOMPARE(result.events.front()["event"].toString(), QString("bench_started"));
        const QJsonObject last = result.events.last();
        QCOMPARE(last["event"].toString(), QString("summary"));
        // The status told in the summary and the one the process really ended with have to agree,
        // also after a signal.
        QCOMPARE(last["exit_status"].toInt(), result.exit_code);
        // Every event of a unit names it.
        for (const QJsonObject& event : result.events) {
            const QString name = event["event"].toString();
            // These three speak for the bench as a whole. Any other event without a serial fails
            // the check, so a new event of the bench itself has to be added here.
            if (name != "bench_started" && name != "stopping" && name != "summary") {
                QVERIFY2(!event["serial"].toString().isEmpty(), qPrintable(name));
            }
        }
    }

    // Expects exactly one finished event. Otherwise it returns a text such as "0 ends" or "2
    // ends", which matches no verdict, so the failed comparison shows what was wrong.
    static QString verdict_of(const CliProcess::Result& result, const QString& serial) {
        const QList<QJsonObject> ends = of(result.events, "finished", serial);
        return ends.size() == 1 ? ends.front()["verdict"].toString()
                                : QString("%1 ends").arg(ends.size());
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here skips them all: without the
    // program, the tools or the image, each would fail for the same reason.
    void initTestCase() {
        QVERIFY2(QFile::exists(CliProcess::program()), "VELANTO_CLI_PROGRAM is not set");
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        QVERIFY(!program_image().isEmpty());
    }

    // Runs before each test and each data row. Assigning the new objects destroys the previous
    // ones and, with them, the previous runtime folder.
    void init() {
        units = std::make_unique<VunitBench>();
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(units->ready() && runtime->isValid());
    }

    void cleanup() {
        if (events_fd >= 0) {
            ::close(events_fd);
            // Back to -1, so that the next start_bench makes a FIFO in its own new runtime folder
            // instead of writing to the closed descriptor.
            events_fd = -1;
        }
    }

    // Plugged in: written, back, verified, once; left plugged in, it is not done again;
    // plugged in again, it is a new attempt, which only verifies the current unit.
    void plugged_unit_is_upgraded_once_per_plug() {
        make_unit(1, {"C1", {}, {}});
        // Without --count this bench does not end by itself; the SIGTERM below ends it.
        auto bench = start_bench({"--json", "--wait", "60"}, false);
        // The unit is plugged in only after the start, so that its arrival has to be noticed by a
        // later listing.
        QVERIFY(bench->wait_for_output("\"event\":\"bench_started\"", run_limit_ms));
        plug(1, true);
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms));
        QVERIFY(wait_for_bus_runs(3)); // three listings at least with the unit left plugged in
        plug(1, false);
        // Polling can notice the unplugging only if a listing falls between detach and attach;
        // without this wait the unit could seem to have stayed in place.
        QVERIFY(wait_for_bus_runs(2));
        plug(1, true);
        // The first attempt's event still counts, so the second is awaited as two in all.
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms, 2));
        ::kill(pid_t(bench->processId()), SIGTERM);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        // The shell's convention for an end by signal: SIGTERM is 15, so the exit code is 143. The
        // process exits normally with it; a process killed by the signal would leave exit_code at
        // -1.
        QCOMPARE(result.exit_code, 128 + SIGTERM);

        const QJsonObject started = result.events.front();
        QCOMPARE(started["detection"].toString(), QString("polling"));
        QCOMPARE(started["bench"].toString(), QString("bench-7"));
        QCOMPARE(started["desired_revision"].toString(), QString("C2"));
        // One write for two attempts: the second plug found the current revision and only verified
        // it.
        QCOMPARE(of(result.events, "write_started").size(), 1);
        const QList<QJsonObject> ends = of(result.events, "finished", serial_1);
        QCOMPARE(ends.size(), 2);
        QCOMPARE(ends[0]["verdict"].toString(), QString("verified"));
        QCOMPARE(ends[1]["verdict"].toString(), QString("current"));
        QVERIFY(ends[0]["attempt_id"].toString() != ends[1]["attempt_id"].toString());
        QStringList first;
        // Takes the unit's events up to its first finished event. Progress events are left out
        // because their number depends on timing. unit_read appears twice below, before the write
        // and after the unit has come back.
        for (const QJsonObject& event : result.events.mid(0, result.events.indexOf(ends[0]))) {
            if (event["serial"].toString() == serial_1 && event["event"] != "progress") {
                first << event["event"].toString();
            }
        }
        QCOMPARE(first,
                 (QStringList{"unit_found", "unit_read", "write_started", "written", "waiting",
                              "unit_returned", "unit_read", "verify_started", "verified"}));
        const QJsonObject summary = result.events.last();
        // Counts and list are per attempt, not per unit: the same serial, plugged in twice, gives
        // two entries.
        QCOMPARE(summary["counts"].toObject(), (QJsonObject{{"verified", 1}, {"current", 1}}));
        QCOMPARE(summary["units"].toArray().size(), 2);
        QCOMPARE(flash_of(1, program_image().size()), program_image());

        // Both attempts are in the service record, the bench's, newest first.
        CliProcess history(units->unit_dir(), runtime->path());
        // The same runtime folder gives the same XDG_DATA_HOME, so this second program reads the
        // record that the bench has just written.
        history.start_cli({"history", "--json"});
        const CliProcess::Result kept = history.finish(run_limit_ms);
        QCOMPARE(kept.exit_code, 0);
        QStringList outcomes;
        for (const QByteArray& line : kept.out.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject attempt = QJsonDocument::fromJson(line).object();
            QCOMPARE(attempt["origin"].toString(), QString("bench"));
            QCOMPARE(attempt["bench"].toString(), QString("bench-7"));
            QCOMPARE(attempt["serial"].toString(), serial_1);
            outcomes << attempt["outcome"].toString();
        }
        QCOMPARE(outcomes, (QStringList{"current", "verified"}));
    }

    void units_run_side_by_side_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("together"); // plugged in at once, else one after the other
        QTest::addColumn<bool>("overlap");  // their writes run at one time
        QTest::newRow("plugged together") << QStringList{} << true << true;
        // With one job the second write has to wait, even though both units are there from the
        // beginning.
        QTest::newRow("plugged together, one job") << QStringList{"--jobs", "1"} << true << false;
        QTest::newRow("one after another") << QStringList{} << false << false;
    }

    void units_run_side_by_side() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, together);
        QFETCH(bool, overlap);
        make_unit(1, {"C1", {}, {}});
        make_unit(2, {"C1", {}, {}});
        // --count 2 lets the bench end by itself after two units, so no signal is needed and the
        // exit code can be 0.
        auto bench = start_bench(arguments + QStringList{"--json", "--count", "2"}, true);
        QVERIFY(bench->wait_for_output("\"event\":\"bench_started\"", run_limit_ms));
        plug(1, true);
        if (together) {
            // Both units are on the bus before the first event is sent, so the second is already
            // there when the bench reacts to the first.
            plug(2, true);
            send("add", "1-1");
            send("add", "1-2");
        } else {
            send("add", "1-1");
            // The second unit is plugged in only after the first has finished, which rules out an
            // overlap in this row.
            QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms));
            plug(2, true);
            send("add", "1-2");
        }
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 0);
        QCOMPARE(result.events.front()["detection"].toString(), QString("udev"));
        for (const QString& serial : {serial_1, serial_2}) {
            QCOMPARE(verdict_of(result, serial), QString("verified"));
            QCOMPARE(of(result.events, "write_started", serial).size(), 1);
        }
        // Two writes overlap exactly if the later start comes before the earlier end. With starts
        // at 4 and 6 and ends at 20 and 23, 6 < 20 is true; with starts at 4 and 15 and ends at 9
        // and 21, 15 < 9 is false.
        const int last_start = std::max(index_of(result.events, "write_started", serial_1),
                                        index_of(result.events, "write_started", serial_2));
        const int first_end = std::min(index_of(result.events, "written", serial_1),
                                       index_of(result.events, "written", serial_2));
        QCOMPARE(last_start < first_end, overlap);
        for (int unit = 1; unit <= 2; ++unit) {
            QCOMPARE(flash_of(unit, program_image().size()), program_image());
        }
    }

    void summary_and_exit_status_data() {
        QTest::addColumn<QList<PluggedUnit>>("plugged");
        QTest::addColumn<QStringList>("verdicts"); // of unit 1, 2, ...
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("exit_status");

        const PluggedUnit needs{"C1", {}, {}};
        const PluggedUnit current{"C2", {}, {}};
        const PluggedUnit other{"J9", {}, {}};
        const PluggedUnit blank{"blank OTP", {}, {}};
        // Ten minutes away is far beyond the --wait 3 of this test and also beyond run_limit_ms,
        // so the unit cannot come back in time by chance.
        const PluggedUnit away{"C1", {"--return-delay-ms", "600000"}, {}};
        const PluggedUnit stalls{"C1", {}, {"stall-download", "--after-bytes", "100000"}};
        // Holds the current image, but one address reads back wrongly, so the verification finds a
        // difference although the revision matches.
        const PluggedUnit differs{"C2", {}, {"corrupt-read", "--address", "0x08010000"}};
        QTest::newRow("verified and current")
            << QList<PluggedUnit>{needs, current} << QStringList{"verified", "current"}
            << QList<int>{0, 0} << 0;
        QTest::newRow("another product, a blank block")
            << QList<PluggedUnit>{current, other, blank}
            << QStringList{"current", "refused", "refused"} << QList<int>{0, 3, 3} << 3;
        QTest::newRow("does not return, beside another product")
            << QList<PluggedUnit>{away, other} << QStringList{"did_not_return", "refused"}
            << QList<int>{7, 3} << 7;
        // The bench's status is not simply the largest number: here 4 wins over 7, while in the
        // row above 7 wins over 3 and in the row below 5 wins over 4.
        QTest::newRow("differs, beside one that does not return")
            << QList<PluggedUnit>{differs, away} << QStringList{"differs", "did_not_return"}
            << QList<int>{4, 7} << 4;
        QTest::newRow("a stalled write, and the bench goes on")
            << QList<PluggedUnit>{stalls, differs, needs}
            << QStringList{"write_failed", "differs", "verified"} << QList<int>{5, 4, 0} << 5;
    }

    void summary_and_exit_status() {
        QFETCH(QList<PluggedUnit>, plugged);
        QFETCH(QStringList, verdicts);
        QFETCH(QList<int>, statuses);
        QFETCH(int, exit_status);
        const QStringList serials{serial_1, serial_2, serial_3, serial_4};
        // Row entry i becomes unit i + 1, which reports serials[i] and sits at path 1-(i + 1). All
        // of them are plugged in before the bench starts, so it has to take units that are already
        // there.
        for (int i = 0; i < plugged.size(); ++i) {
            make_unit(i + 1, plugged[i]);
            plug(i + 1, true);
        }
        const QString count = QString::number(plugged.size());
        const CliProcess::Result result = [&] {
            // The count equals the number of units, so the bench ends by itself after the last
            // one. Three seconds of --wait leave ample room for the normal return after 300 ms,
            // yet give up soon on a unit that stays away.
            auto bench = start_bench({"--json", "--count", count, "--wait", "3"}, false);
            return bench->finish(run_limit_ms);
        }();
        check_json(result);
        QVERIFY2(result.exit_code == exit_status, result.out + result.err);
        QJsonObject counts;
        const QJsonArray listed = result.events.last()["units"].toArray();
        QCOMPARE(listed.size(), plugged.size());
        for (int i = 0; i < plugged.size(); ++i) {
            // Has to come before front(): it fails unless there is exactly one finished event, so
            // the next line has one to take.
            QCOMPARE(verdict_of(result, serials[i]), verdicts[i]);
            const QJsonObject end = of(result.events, "finished", serials[i]).front();
            QCOMPARE(end["exit_status"].toInt(), statuses[i]);
            QCOMPARE(end["path"].toString(), QString("1-%1").arg(i + 1));
            // Builds the expected counts from the row; a verdict not yet seen reads as 0. For
            // current, refused, refused the result is {"current": 1, "refused": 2}.
            counts.insert(verdicts[i], counts[verdicts[i]].toInt() + 1);
            // The summary lists the unit as its finished event told it.
            bool in_summary = false;
            // The order of the list is left open, but all four values have to match in the same
            // entry.
            for (const QJsonValue& unit : listed) {
                in_summary =
                    in_summary ||
                    (unit["serial"] == serials[i] && unit["verdict"] == verdicts[i] &&
                     unit["exit_status"] == statuses[i] && unit["attempt_id"] == end["attempt_id"]);
            }
            QVERIFY2(in_summary, qPrintable(serials[i]));
        }
        QCOMPARE(result.events.last()["counts"].toObject(), counts);
        // Only the units of the desired product were written, each once at most: those of the
        // old revision, and a current one whose flash differs (upgrade writes it once more).
        for (int i = 0; i < plugged.size(); ++i) {
            // value(0) gives an empty string for a unit without a fault, where an index would be
            // out of range. So the C2 unit with corrupt-read counts as written, the plain C2 unit
            // and the J9 unit do not.
            const bool writes =
                plugged[i].kind == "C1" || plugged[i].fault.value(0) == "corrupt-read";
            QCOMPARE(of(result.events, "write_started", serials[i]).size(), writes ? 1 : 0);
        }
    }

    // The lines a technician reads: the header, one line per unit with what to do, the summary.
    void plain_lines_for_people() {
        make_unit(1, {"C1", {}, {}});
        make_unit(2, {"J9", {}, {}});
        make_unit(3, {"C1", {}, {"stall-download", "--after-bytes", "100000"}});
        for (int unit = 1; unit <= 3; ++unit) {
            plug(unit, true);
        }
        auto bench = start_bench({"--count", "3", "--wait", "60"}, false);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        // The three units end as verified, refused and write failed; the failed write decides the
        // status.
        QCOMPARE(result.exit_code, 5);
        const QStringList lines = QString::fromUtf8(result.out).split('\n');
        QVERIFY2(lines[0].startsWith("Bench bench-7: firmware image C2 for Kal-40 (product type "
                                     "3), SHA-256 ") &&
                     lines[0].endsWith(
                         "; units found by polling every second; record: service-record.sqlite"),
                 qPrintable(lines[0]));
        const auto line_of = [&](const QString& serial) {
            // Fields are separated by two spaces, and the time comes first. Requiring the spaces
            // around the serial and exactly one matching line shows that each unit gets a single
            // line; otherwise the text "0 lines" or "2 lines" fails the check and tells why.
            const QStringList found =
                lines.filter(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  .*  " + serial + "  "));
            return found.size() == 1 ? found.front() : QString("%1 lines").arg(found.size());
        };
        // The duration varies from run to run, so only its form is checked.
        QVERIFY2(line_of(serial_1).contains(QRegularExpression(
                     "  1-1  " + serial_1 + "  Kal-40  C1 → C2  verified  [0-9.]+ s  unplug it$")),
                 qPrintable(line_of(serial_1)));
        // section() takes the duration from the line itself, as its value cannot be known
        // beforehand. Counted from 0, the fields are time, path, serial, product, revisions,
        // verdict, duration and advice, so 6 is the duration.
        QVERIFY2(line_of(serial_2).endsWith("J9  J1 → J1  another product  " +
                                            line_of(serial_2).section("  ", 6, 6) +
                                            "  unplug it; it cannot be upgraded here"),
                 qPrintable(line_of(serial_2)));
        // The dash stands where the new revision would be, since the write did not complete.
        QVERIFY2(line_of(serial_3).contains("  Kal-40  C1 → -  write failed  ") &&
                     line_of(serial_3).endsWith(
                         "unplug it; it is not tried again until it is plugged in again"),
                 qPrintable(line_of(serial_3)));
        QVERIFY(result.out.contains("Summary: 3 unit(s)\n"));
        QVERIFY(result.out.endsWith("Exit status 5.\n"));
        // Not a terminal: no progress bars, no count line.
        QVERIFY(!result.out.contains('\r'));
        QVERIFY(!result.out.contains("waiting"));
    }

    void stop_during_a_write_ends_it_whole_data() {
        QTest::addColumn<bool>("whole_group"); // as Ctrl+C on a terminal: dfu-util too
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<int>("away_ms");
        QTest::addColumn<QString>("wait_s"); // a unit back in 300 ms is waited for generously
        QTest::addColumn<QString>("verdict");
        QTest::newRow("SIGINT to the group") << true << int(SIGINT) << 300 << "120"
                                             << "verified";
        QTest::newRow("SIGTERM to the bench") << false << int(SIGTERM) << 300 << "120"
                                              << "verified";
        // The unit stays away for ten minutes and the bench waits five seconds, so a stop does not
        // make the bench wait longer than --wait allows.
        QTest::newRow("unit not back within --wait") << false << int(SIGTERM) << 600000 << "5"
                                                     << "did_not_return";
    }

    void stop_during_a_write_ends_it_whole() {
        QFETCH(bool, whole_group);
        QFETCH(int, signal_number);
        QFETCH(int, away_ms);
        QFETCH(QString, wait_s);
        QFETCH(QString, verdict);
        make_unit(1,
                  {"C1",
                   {"--timing", "stm32f4-typical", "--return-delay-ms", QString::number(away_ms)},
                   {}});
        make_unit(2, {"C1", {}, {}});
        plug(1, true);
        // The last argument gives the bench a process group of its own, which kill(-pid) needs:
        // the group's id is then the bench's pid, and the test itself is not in that group.
        auto bench = start_bench({"--json", "--wait", wait_s}, false, true);
        // The signal has to arrive while the download runs, so the test waits for progress of the
        // writing phase, not just for write_started.
        QVERIFY(bench->wait_for_output("\"phase\":\"writing\"", run_limit_ms));
        const pid_t pid = pid_t(bench->processId());
        ::kill(whole_group ? -pid : pid, signal_number);
        // The second unit is plugged in only after the bench has said that it is stopping;
        // earlier, it could rightly have been taken.
        QVERIFY(bench->wait_for_output("\"event\":\"stopping\"", run_limit_ms));
        plug(2, true); // nothing new starts
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        // 130 for SIGINT and 143 for SIGTERM, also in the row where the unit did not return: the
        // signal decides the exit code, not the unit's verdict.
        QCOMPARE(result.exit_code, 128 + signal_number);
        const QJsonObject stopping = of(result.events, "stopping").front();
        QCOMPARE(stopping["reason"].toString(), QString("signal"));
        QCOMPARE(stopping["signal"].toInt(), signal_number);
        // Shows that the signal really fell into the write: the bench announced the stop first and
        // reported the download as written afterwards.
        QVERIFY(result.events.indexOf(stopping) < index_of(result.events, "written", serial_1));
        QCOMPARE(verdict_of(result, serial_1), verdict);
        QVERIFY(of(result.events, "unit_found", serial_2).isEmpty());
        QCOMPARE(result.events.last()["units"].toArray().size(), 1);
        // The download ran to its end.
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        // The second unit still begins with the image that make_unit gave it.
        QCOMPARE(flash_of(2, 2048), image_of(3, "C1").left(2048));
    }

    void two_units_with_one_serial_are_not_written() {
        make_unit(1, {"C1", {}, {}});
        // Gives unit 2 the serial of unit 1, so the two differ only in their path, 1-1 and 1-2.
        make_unit(2, {"C1", {"--serial", serial_1}, {}});
        plug(1, true);
        plug(2, true);
        // No event is sent in this test: both units are plugged in before the start, and the bench
        // has to find them by itself.
        auto bench = start_bench({"--json", "--count", "2"}, true);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 2);
        const QList<QJsonObject> told = of(result.events, "duplicate_serial", serial_1);
        // The clash is told once, with both paths, while each of the two units still gets a
        // finished event of its own. That is why the ends are counted here directly: verdict_of
        // would only return "2 ends".
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.front()["paths"].toArray(), (QJsonArray{"1-1", "1-2"}));
        const QList<QJsonObject> ends = of(result.events, "finished", serial_1);
        QCOMPARE(ends.size(), 2);
        for (const QJsonObject& end : ends) {
            QCOMPARE(end["verdict"].toString(), QString("duplicate_serial"));
            QCOMPARE(end["exit_status"].toInt(), 2);
        }
        // With one serial for two units, neither may be written; both still hold their old image.
        QVERIFY(of(result.events, "write_started").isEmpty());
        for (int unit = 1; unit <= 2; ++unit) {
            QCOMPARE(flash_of(unit, 2048), image_of(3, "C1").left(2048));
        }
    }

    void units_elsewhere_are_skipped_once() {
        make_unit(1, {"C1", {}, {}});
        make_unit(2, {"C1", {}, {}});
        plug(1, true);
        plug(2, true);
        // Unit 1 sits at 1-1, which is not among the ports; unit 2 at 1-2 is, and nothing is
        // plugged in at 3-4.
        auto bench = start_bench({"--json", "--ports", "1-2,3-4"}, false);
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms));
        // Unit 1 stays plugged in through three more listings, which would repeat the skip event
        // if the bench told it at each listing.
        QVERIFY(wait_for_bus_runs(3));
        ::kill(pid_t(bench->processId()), SIGINT);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 128 + SIGINT);
        const QList<QJsonObject> skipped = of(result.events, "unit_skipped");
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.front()["serial"].toString(), serial_1);
        QCOMPARE(skipped.front()["path"].toString(), QString("1-1"));
        QVERIFY(of(result.events, "unit_found", serial_1).isEmpty());
        QCOMPARE(verdict_of(result, serial_2), QString("verified"));
        // Being skipped also means that its flash still begins with the old image.
        QCOMPARE(flash_of(1, 2048), image_of(3, "C1").left(2048));
    }

    // The udev path, its events from the stand-in: a unit attached before the start is
    // taken; one unplugged and plugged in again is a new attempt, told by its events alone.
    void udev_events_drive_the_bench() {
        make_unit(1, {"C1", {}, {}});
        make_unit(2, {"C1", {}, {}});
        plug(1, true);
        auto bench = start_bench({"--json"}, true);
        // No event has been sent yet, so this end can only belong to the unit that was there at
        // the start.
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms));
        plug(2, true);
        send("add", "1-2");
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms, 2));
        // Unplugged and plugged in again without a pause. Listings could miss so short an absence;
        // here the remove and add events have to tell of it.
        plug(1, false);
        send("remove", "1-1");
        plug(1, true);
        send("add", "1-1");
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms, 3));
        ::kill(pid_t(bench->processId()), SIGTERM);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.events.front()["detection"].toString(), QString("udev"));
        const QList<QJsonObject> ends = of(result.events, "finished", serial_1);
        QCOMPARE(ends.size(), 2);
        QCOMPARE(ends[0]["verdict"].toString(), QString("verified"));
        QCOMPARE(ends[1]["verdict"].toString(), QString("current"));
        QCOMPARE(verdict_of(result, serial_2), QString("verified"));
        // Three attempts, but two writes: the second attempt on unit 1 finds it current.
        QCOMPARE(of(result.events, "write_started").size(), 2);
    }

    // The working files vanish (a cleaner of the temporary folder): the computer's fault, which
    // ends the bench, saying why; the unit that is written meanwhile ends whole.
    void computers_fault_ends_the_bench() {
        make_unit(1, {"C1", {"--poll-ms", "10"}, {}});
        // A temporary folder of its own, so that the one upgrade_* folder found below belongs to
        // this bench and removing it touches no other program's files.
        QTemporaryDir temp;
        // Built here rather than by start_bench, because TMPDIR has to be set before the program
        // starts.
        auto bench = std::make_unique<CliProcess>(units->unit_dir(), runtime->path());
        bench->set_variable("VELANTO_BENCH_DETECTION", "polling");
        bench->set_variable("TMPDIR", temp.path());
        bench->start_cli({"bench", "--json", "--wait", "60"});
        plug(1, true);
        // The files are removed only once the download runs, so that the test can check that a
        // write already begun still reaches its end.
        QVERIFY(bench->wait_for_output("\"phase\":\"writing\"", run_limit_ms));
        const QStringList dirs = QDir(temp.path()).entryList({"upgrade_*"}, QDir::Dirs);
        QCOMPARE(dirs.size(), 1);
        QVERIFY(QDir(temp.filePath(dirs.front())).removeRecursively());
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 5);
        const QList<QJsonObject> stopping = of(result.events, "stopping");
        QCOMPARE(stopping.size(), 1);
        QCOMPARE(stopping.front()["reason"].toString(), QString("fault"));
        const QString fault = stopping.front()["fault"].toString();
        // Either name is accepted; the test leaves open which of the two the bench meets first.
        QVERIFY2(fault == "tool_not_proven" || fault == "working_files_missing", qPrintable(fault));
        QVERIFY(!stopping.front()["detail"].toString().isEmpty());
        // The download ended whole although its working files were gone, and the flash below holds
        // the full image.
        QCOMPARE(of(result.events, "written", serial_1).size(), 1);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    // With a shared record set, each unit's attempt reaches the server while the bench goes on,
    // without a `history sync`; a server that answers nothing holds up neither the units nor the
    // exit status, and the attempts wait in the local record.
    void attempts_reach_the_shared_record_after_each_unit_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("a server that answers") << false;
        QTest::newRow("a silent server") << true;
    }
    void attempts_reach_the_shared_record_after_each_unit() {
        QFETCH(bool, silent);
        if (PgCluster::server_programs().isEmpty()) {
            QSKIP("PostgreSQL's server programs are not installed (Debian: postgresql-15)");
        }
        PgCluster server;
        QVERIFY2(server.start(), qPrintable(server.why()));
        QVERIFY2(server.sql("CREATE DATABASE benches"), qPrintable(server.why()));
        // Sorting by serial makes the result independent of the order of arrival; serial_1 sorts
        // before serial_2. SkipEmptyParts turns an empty answer into an empty list instead of a
        // list with one empty string.
        const auto on_server = [&server] {
            QString out;
            server.sql("SELECT serial FROM velanto_attempts ORDER BY serial", &out, "benches");
            return out.split('\n', Qt::SkipEmptyParts);
        };
        make_unit(1, {"C1", {}, {}});
        make_unit(2, {"C1", {}, {}});
        auto bench = std::make_unique<CliProcess>(units->unit_dir(), runtime->path());
        bench->set_variable("VELANTO_BENCH", "bench-7");
        bench->set_variable("VELANTO_BENCH_DETECTION", "polling");
        bench->set_variable("VELANTO_RECORD_SHARED", server.conninfo(PgCluster::admin, "benches"));
        // The server falls silent before the bench starts, so the bench never gets an answer from
        // it, not even to its first connection.
        if (silent) {
            QVERIFY2(server.pause(), qPrintable(server.why()));
        }
        bench->start_cli({"bench", "--json", "--count", "2", "--wait", "60"});
        QVERIFY(bench->wait_for_output("\"event\":\"bench_started\"", run_limit_ms));
        plug(1, true);
        QVERIFY(bench->wait_for_output("\"event\":\"finished\"", run_limit_ms));
        // Asked only of the answering server; a paused one would not answer the test's own query
        // either.
        if (!silent) {
            // Forwarded while the bench waits for its second unit.
            QTRY_COMPARE_WITH_TIMEOUT(on_server(), QStringList{serial_1}, run_limit_ms);
            // The bench still has a unit to wait for, so the attempt was sent during the run and
            // not on the way out.
            QCOMPARE(bench->state(), QProcess::Running);
        }
        plug(2, true);
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        QCOMPARE(verdict_of(result, serial_1), QString("verified"));
        QCOMPARE(verdict_of(result, serial_2), QString("verified"));
        if (silent) {
            // The test's query below needs a server that answers again; by now the bench has ended
            // and can no longer send anything.
            QVERIFY2(server.resume(), qPrintable(server.why()));
        }
        QCOMPARE(on_server(), silent ? QStringList{} : (QStringList{serial_1, serial_2}));

        CliProcess history(units->unit_dir(), runtime->path());
        history.start_cli({"history", "--json"});
        const CliProcess::Result kept = history.finish(run_limit_ms);
        QCOMPARE(kept.exit_code, 0);
        // trimmed() drops the final newline, so that split() gives one element per attempt and no
        // empty one.
        const QList<QByteArray> lines = kept.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray& line : lines) {
            // In the silent row the attempts stay in the local record, marked as still to be sent.
            QCOMPARE(QJsonDocument::fromJson(line).object()["forwarded"].toString(),
                     QString(silent ? "pending" : "forwarded"));
        }
    }

    // [record] keep=false: the units are upgraded as ever, and no record is made or named.
    void a_bench_told_to_keep_no_record_makes_none() {
        make_unit(1, {"C1", {}, {}});
        plug(1, true);
        const QString config = runtime->filePath("config");
        // The settings file is looked up below XDG_CONFIG_HOME, which is set to this folder
        // further down, so the user's own settings play no part.
        QVERIFY(QDir().mkpath(config + "/velanto"));
        QFile conf(config + "/velanto/velanto-upgrade.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly) && conf.write("[record]\nkeep=false\n") > 0);
        // QFile buffers what it writes; closing it puts the text into the file before the bench
        // reads it.
        conf.close();
        auto bench = std::make_unique<CliProcess>(units->unit_dir(), runtime->path());
        bench->set_variable("VELANTO_BENCH_DETECTION", "polling");
        bench->set_variable("XDG_CONFIG_HOME", config);
        bench->start_cli({"bench", "--json", "--count", "1", "--wait", "60"});
        const CliProcess::Result result = bench->finish(run_limit_ms);
        check_json(result);
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        QCOMPARE(result.events.front()["record"].toString(), QString("none"));
        QCOMPARE(verdict_of(result, serial_1), QString("verified"));
        // CliProcess points XDG_DATA_HOME to "data" in the runtime folder, so a record would have
        // appeared there.
        QVERIFY(!QFileInfo::exists(runtime->filePath("data/velanto-upgrade")));
    }

    void second_bench_is_refused() {
        auto first = start_bench({"--json"}, false);
        // The first bench has to be up before the second starts, or it would be open which of them
        // is refused.
        QVERIFY(first->wait_for_output("\"event\":\"bench_started\"", run_limit_ms));
        // Both use the same runtime folder, and with it the same locks, which is what makes them
        // collide.
        auto second = start_bench({"--json"}, false);
        const CliProcess::Result refused = second->finish(run_limit_ms);
        // check_json does not fit here: a refused bench prints an error and neither bench_started
        // nor a summary.
        QCOMPARE(refused.exit_code, 2);
        const QList<QJsonObject> errors = of(refused.events, "error");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.front()["reason"].toString(), QString("bench_busy"));
        // JSON numbers are doubles, which hold a process id exactly; the refusal has to name the
        // first bench as the holder.
        QCOMPARE(qint64(errors.front()["holder_pid"].toDouble()), first->processId());
        QVERIFY(of(refused.events, "bench_started").isEmpty());
        ::kill(pid_t(first->processId()), SIGTERM);
        // The refusal left the first bench running, so it still ends by the signal with 143.
        QCOMPARE(first->finish(run_limit_ms).exit_code, 128 + SIGTERM);
    }
};

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestCliBench)
#include "test_cli_bench.moc"
