// The simulator script against the truth: for each prepared configuration, a virtual unit made
// from the same images and serials, read by the dfu-util that the program bundles. What the
// program parses (the listing) and what it decodes (the uploaded files) must be the same.

#include "access_warning.h"
#include "progress_parser.h"
#include "vunit_bench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

namespace {

const QString flash_address = "0x08000000";
constexpr int return_delay_ms = 1500;

QString images_dir() {
    return qEnvironmentVariable("VELANTO_SIM_IMAGES");
}

QString image(const QString& name) {
    return images_dir() + "/" + name;
}

// The length the program uploads for its verification: that of its own image.
int program_image_length() {
    return int(QFileInfo(image("firmware-C2.bin")).size());
}

// Where two buses may differ without the program noticing: the device number and the port
// path, which the listing parser never reads (nor the access warning's "found on devnum 5").
QString without_bus_position(QString listing) {
    static const QRegularExpression devnum("devnum([= ])\\d+");
    static const QRegularExpression path("path=\"[^\"]*\"");
    return listing.replace(devnum, "devnum\\1N").replace(path, "path=\"P\"");
}

// dfu-util draws its progress bars whenever their value or the clock's second changes, so
// their number depends on timing; the text around them does not.
QString without_progress_bars(QString output) {
    static const QRegularExpression bar(
        "\r(Upload|Download|Erase) *\t\\[[ =]*\\] +\\d+% +\\d+ bytes");
    return output.remove(bar);
}

// The progress bars themselves, less those that only the clock redrew: a bar that repeats the
// one before it (phase and bar alike) with perhaps a new percentage.
QStringList progress_bars(const QString& output) {
    static const QRegularExpression bar(
        "\r((Upload|Download|Erase) *\t\\[[ =]*\\]) +\\d+% +\\d+ bytes");
    QStringList bars;
    QString previous;
    for (auto it = bar.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) != previous)
            bars << match.captured(0);
        previous = match.captured(1);
    }
    return bars;
}

// What the program makes of the same bars.
QStringList parsed_progress(const QStringList& bars) {
    DFU::ProgressParser parser;
    QStringList updates;
    for (const DFU::TransferProgress& update : parser.feed(bars.join("").toUtf8()))
        updates << QString("%1:%2").arg(int(update.phase)).arg(update.percent);
    return updates;
}

QStringList found_lines(const QString& output) {
    QStringList found;
    for (const QString& line : output.split('\n'))
        if (line.startsWith("Found "))
            found << line;
    return found;
}

struct Transfer {
    int exit_code = -1;
    QString output; // standard output, as the program reads it
    QString error;  // standard error
    bool file_written = false;
    QByteArray file; // what was left in the target file
};

// Runs a program with a few variables added to the environment; reads back `target` after.
Transfer run(const QString& program, const QStringList& arguments,
             const QList<QPair<QString, QString>>& variables, const QString& target) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Transfer result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    if (!target.isEmpty()) {
        QFile written(target);
        result.file_written = written.open(QIODevice::ReadOnly);
        if (result.file_written)
            result.file = written.readAll();
    }
    return result;
}

// One simulator state directory, driven with the verbs that simulator mode uses.
class Simulator {
public:
    Simulator() { QDir(directory.path()).mkdir("state"); }

    bool set_up(const QString& configuration) {
        QFile::setPermissions(state_dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script({"--dfu-util-command", "setup_prepared_config", configuration}, {})
                   .exit_code == 0;
    }

    Transfer dfu_util(const QString& verb, const QStringList& arguments,
                      const QString& target = {}) const {
        return script(QStringList{"--dfu-util-command", verb, "--fast-progress"} + arguments,
                      target);
    }

    QString file(const QString& name) const { return directory.path() + "/" + name; }

private:
    QString state_dir() const { return directory.path() + "/state"; }

    Transfer script(const QStringList& arguments, const QString& target) const {
        return run(qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT"), arguments,
                   {{"VELANTO_SIM_DIR", state_dir()},
                    {"VELANTO_SIM_IMAGES", images_dir()},
                    {"VELANTO_SIM_RETURN_DELAY_MS", QString::number(return_delay_ms)}},
                   target);
    }

    QTemporaryDir directory;
};

// The bundled dfu-util against the virtual unit.
Transfer real_dfu_util(const VunitBench& bench, const QStringList& arguments,
                       const QString& target = {}) {
    return run(
        qEnvironmentVariable("VELANTO_DFU_UTIL"), arguments,
        {{"VELANTO_VUNIT_DIR", bench.unit_dir()}, {"LD_LIBRARY_PATH", VunitBench::tools_dir()}},
        target);
}

// The three uploads the program makes: "-a", alternate, "-s", address:length.
struct Upload {
    const char* name;
    const char* verb;
    QStringList arguments;
};

QList<Upload> program_uploads() {
    return {
        {"OTP block", "upload_OTP", {"-a", "2", "-s", "0x1FFF7800:512"}},
        {"information block", "upload_FW", {"-a", "0", "-s", flash_address + ":2048"}},
        {"whole image",
         "upload_FW",
         {"-a", "0", "-s", flash_address + ":" + QString::number(program_image_length())}},
    };
}

// The virtual unit that stands for a prepared configuration: velanto-vunit command lines,
// with images named relative to the simulator's image directory.
QList<QStringList> unit_like(const QString& otp, const QString& firmware,
                             const QStringList& extra = {}) {
    QStringList make = {"make", "--otp", image(otp), "--return-delay-ms",
                        QString::number(return_delay_ms)};
    if (!firmware.isEmpty())
        make << "--firmware" << image(firmware);
    return {make + extra};
}

} // namespace

class TestVunitSimulatorTruth : public QObject {
    Q_OBJECT

private:
    void make_units(VunitBench& bench, const QList<QStringList>& commands) {
        for (const QStringList& command : commands) {
            const auto done = bench.vunit(command);
            QVERIFY2(done.exit_code == 0, qPrintable(done.output));
        }
    }

    void configurations() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QList<QStringList>>("unit");

        const QString current = "firmware-C2.bin";
        QTest::newRow("upgrade") << "upgrade" << unit_like("otp-MORV.bin", "firmware-C1.bin");
        QTest::newRow("current") << "current" << unit_like("otp-MORV.bin", current);
        QTest::newRow("differs") << "differs"
                                 << unit_like("otp-MORV.bin", "firmware-C2-changed.bin");
        QTest::newRow("other-product")
            << "other-product" << unit_like("otp-NESK.bin", "firmware-NESK.bin");
        QTest::newRow("blank-otp") << "blank-otp" << unit_like("otp-blank.bin", "firmware-C1.bin");
        QTest::newRow("blank-unit") << "blank-unit" << unit_like("otp-blank.bin", "");
        QTest::newRow("erased-flash") << "erased-flash" << unit_like("otp-MORV.bin", "");
        QTest::newRow("foreign-firmware")
            << "foreign-firmware" << unit_like("otp-MORV.bin", "firmware-NESK.bin");
        QTest::newRow("no-unit") << "no-unit"
                                 << unit_like("otp-MORV.bin", "firmware-C1.bin", {"--detached"});
        QTest::newRow("two-units") << "two-units"
                                   << (unit_like("otp-MORV.bin", "firmware-C1.bin") +
                                       unit_like("otp-MORV.bin", "firmware-C1.bin",
                                                 {"--unit", "2", "--serial", "3377385B3233"}));
        QTest::newRow("three-lines")
            << "three-lines" << unit_like("otp-MORV.bin", "firmware-C1.bin", {"--alts", "3"});
        QList<QStringList> no_serial = unit_like("otp-MORV.bin", "firmware-C1.bin");
        no_serial << QStringList{"fault", "no-serial"};
        QTest::newRow("unknown-serial") << "unknown-serial" << no_serial;
        QList<QStringList> stalls = unit_like("otp-MORV.bin", "firmware-C1.bin");
        stalls << QStringList{"fault", "stall", "--alt", "2"};
        QTest::newRow("otp-read-fails") << "otp-read-fails" << stalls;
        QList<QStringList> denied = unit_like("otp-MORV.bin", "firmware-C1.bin");
        denied << QStringList{"fault", "access-denied"};
        QTest::newRow("access-denied") << "access-denied" << denied;
        QTest::newRow("leave-resets")
            << "leave-resets"
            << unit_like("otp-MORV.bin", "firmware-C1.bin", {"--leave", "reset-before-status"});
        QTest::newRow("another-unit")
            << "another-unit"
            << unit_like("otp-MORV.bin", "firmware-C1.bin", {"--serial", "3377385B3233"});
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        QVERIFY2(QFileInfo(qEnvironmentVariable("VELANTO_DFU_UTIL")).isExecutable(),
                 "VELANTO_DFU_UTIL is not the bundled dfu-util");
        QVERIFY2(QFileInfo(qEnvironmentVariable("VELANTO_SIMULATOR_SCRIPT")).isExecutable(),
                 "VELANTO_SIMULATOR_SCRIPT is not set");
        QVERIFY2(program_image_length() > 2048, qPrintable(images_dir() + " holds no images"));
    }

    void listing_data() { configurations(); }

    void listing() {
        QFETCH(QString, configuration);
        QFETCH(QList<QStringList>, unit);
        Simulator simulator;
        QVERIFY(simulator.set_up(configuration));
        VunitBench bench;
        make_units(bench, unit);

        const QStringList list = {"-d", "0483", "-l"};
        const Transfer truth = real_dfu_util(bench, list);
        const Transfer simulated = simulator.dfu_util("list", list);
        QCOMPARE(simulated.exit_code, truth.exit_code);
        QCOMPARE(without_bus_position(simulated.output), without_bus_position(truth.output));
        QCOMPARE(without_bus_position(simulated.error), without_bus_position(truth.error));
        QCOMPARE(DFU::is_access_warning(simulated.error), configuration == "access-denied");
        if (configuration != "no-unit" && configuration != "access-denied")
            QVERIFY(!found_lines(truth.output).isEmpty()); // the comparison saw a unit
    }

    void uploads_data() { configurations(); }

    void uploads() {
        QFETCH(QString, configuration);
        QFETCH(QList<QStringList>, unit);
        Simulator simulator;
        QVERIFY(simulator.set_up(configuration));
        VunitBench bench;
        make_units(bench, unit);

        // In "otp-read-fails" the OTP read stalls: dfu-util leaves the empty file it made and
        // an open progress line, and the next run finds the unit in dfuERROR and clears it.
        for (const Upload& upload : program_uploads()) {
            const QString name = QString(upload.name).replace(' ', '_') + ".bin";
            const QStringList arguments = QStringList{"-d", "0483"} + upload.arguments;
            const Transfer truth = real_dfu_util(
                bench, arguments + QStringList{"-U", bench.file(name)}, bench.file(name));
            const Transfer simulated =
                simulator.dfu_util(upload.verb, arguments + QStringList{"-U", simulator.file(name)},
                                   simulator.file(name));
            const QByteArray what = QByteArray(upload.name) + ": ";
            QVERIFY2(simulated.exit_code == truth.exit_code,
                     what + QByteArray::number(simulated.exit_code) + " instead of " +
                         QByteArray::number(truth.exit_code));
            QVERIFY2(simulated.file_written == truth.file_written,
                     what + (truth.file_written ? "dfu-util leaves a file, the simulator none"
                                                : "the simulator leaves a file, dfu-util none"));
            QVERIFY2(simulated.file == truth.file,
                     what + QByteArray::number(simulated.file.size()) + " bytes differ from " +
                         QByteArray::number(truth.file.size()));
            QCOMPARE(without_progress_bars(simulated.output), without_progress_bars(truth.output));
            QCOMPARE(progress_bars(simulated.output), progress_bars(truth.output));
            QCOMPARE(parsed_progress(progress_bars(simulated.output)),
                     parsed_progress(progress_bars(truth.output)));
            QCOMPARE(without_bus_position(simulated.error), without_bus_position(truth.error));
            if (truth.exit_code == 0)
                QVERIFY(parsed_progress(progress_bars(truth.output))
                            .endsWith(QString("%1:100").arg(int(DFU::TransferPhase::reading))));
        }
    }

    void download_with_leave_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("leave answered") << "upgrade"
                                        << "answers" << 0;
        // ST's bootloader: dfu-util fails at the leave although the whole image is written.
        QTest::newRow("reset before the status") << "leave-resets"
                                                 << "reset-before-status" << 74;
    }

    // The download with ":leave": both take the image, leave the bus, come back after their
    // return delay and then hold the image.
    void download_with_leave() {
        QFETCH(QString, configuration);
        QFETCH(QString, leave);
        QFETCH(int, exit_code);
        Simulator simulator;
        QVERIFY(simulator.set_up(configuration));
        VunitBench bench;
        make_units(bench, unit_like("otp-MORV.bin", "firmware-C1.bin", {"--leave", leave}));

        const QStringList download = {"-d", "0483",
                                      "-a", "0",
                                      "-s", flash_address + ":leave",
                                      "-D", image("firmware-C2.bin")};
        // Each is listed right after its own download, before its return delay can pass.
        const QStringList list = {"-d", "0483", "-l"};
        const Transfer truth = real_dfu_util(bench, download);
        const bool truth_left = found_lines(real_dfu_util(bench, list).output).isEmpty();
        const Transfer simulated = simulator.dfu_util("download_FW", download);
        const bool simulated_left = found_lines(simulator.dfu_util("list", list).output).isEmpty();
        QCOMPARE(truth.exit_code, exit_code);
        QCOMPARE(simulated.exit_code, truth.exit_code);
        QCOMPARE(without_progress_bars(simulated.output), without_progress_bars(truth.output));
        QCOMPARE(progress_bars(simulated.output), progress_bars(truth.output));
        QCOMPARE(simulated.error, truth.error);
        const QStringList progress = parsed_progress(progress_bars(truth.output));
        QVERIFY(progress.contains(QString("%1:100").arg(int(DFU::TransferPhase::erasing))));
        QVERIFY(progress.endsWith(QString("%1:100").arg(int(DFU::TransferPhase::writing))));
        QVERIFY(truth_left);
        QVERIFY(simulated_left);

        QElapsedTimer timer;
        timer.start();
        while (found_lines(real_dfu_util(bench, list).output).size() != 4 ||
               found_lines(simulator.dfu_util("list", list).output).size() != 4) {
            QVERIFY2(timer.elapsed() < return_delay_ms + 10000, "a unit did not come back");
            QThread::msleep(50);
        }
        const QString length = QString::number(program_image_length());
        const QStringList upload = {"-d", "0483", "-a", "0", "-s", flash_address + ":" + length,
                                    "-U"};
        const Transfer truth_after = real_dfu_util(
            bench, upload + QStringList{bench.file("after.bin")}, bench.file("after.bin"));
        const Transfer simulated_after =
            simulator.dfu_util("upload_FW", upload + QStringList{simulator.file("after.bin")},
                               simulator.file("after.bin"));
        QFile desired(image("firmware-C2.bin"));
        QVERIFY(desired.open(QIODevice::ReadOnly));
        QCOMPARE(truth_after.file, desired.readAll());
        QCOMPARE(simulated_after.file, truth_after.file);
    }

    // A user who may not open the unit: both warn alike, write nothing and exit 74.
    void download_without_access() {
        Simulator simulator;
        QVERIFY(simulator.set_up("access-denied"));
        VunitBench bench;
        make_units(bench, unit_like("otp-MORV.bin", "firmware-C1.bin"));
        QCOMPARE(bench.vunit({"fault", "access-denied"}).exit_code, 0);

        const QStringList download = {"-d", "0483",
                                      "-a", "0",
                                      "-s", flash_address + ":leave",
                                      "-D", image("firmware-C2.bin")};
        const Transfer truth = real_dfu_util(bench, download);
        const Transfer simulated = simulator.dfu_util("download_FW", download);
        QCOMPARE(truth.exit_code, 74);
        QCOMPARE(simulated.exit_code, truth.exit_code);
        QCOMPARE(simulated.output, truth.output);
        QCOMPARE(without_bus_position(simulated.error), without_bus_position(truth.error));
        QVERIFY(DFU::is_access_warning(simulated.error));
        QVERIFY(progress_bars(simulated.output).isEmpty());

        // Nothing was written: with access granted both still hold the old firmware.
        QCOMPARE(bench.vunit({"fault", "clear"}).exit_code, 0);
        QVERIFY(simulator.set_up("upgrade"));
        const QStringList upload = {"-d", "0483", "-a", "0", "-s", flash_address + ":2048", "-U"};
        const Transfer truth_after = real_dfu_util(
            bench, upload + QStringList{bench.file("after.bin")}, bench.file("after.bin"));
        QFile old_image(image("firmware-C1.bin"));
        QVERIFY(old_image.open(QIODevice::ReadOnly));
        QCOMPARE(truth_after.file, old_image.read(2048));
    }
};

QTEST_GUILESS_MAIN(TestVunitSimulatorTruth)
#include "test_vunit_simulator_truth.moc"
