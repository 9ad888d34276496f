// velanto-upgrade-cli as a script runs it: the real program, its bundled dfu-util and the
// virtual units behind the virtual libusb. Each test function is a ctest test of its own.

#include "cli_process.h"
#include "firmware_image.h"
#include "record_samples.h"
#include "small_tmpfs.h"
#include "store.h"
#include "unit_choice.h"
#include "unit_lock.h"
#include "vunit_bench.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int return_delay_ms = 300;
// Generous: the whole suite shares the machine.
constexpr int run_limit_ms = 120000;

const QString serial_1 = "206D32A3524E";
const QString serial_2 = "3A7F21B04C19";
const QString serial_3 = "1B2C3D4E5F60";

QByteArray image_of(quint8 type, const QString& revision, int changed_byte = -1) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.revision = revision;
    options.change_byte_at = changed_byte;
    return ImageGen::firmware_image(options);
}

QByteArray otp_of(quint8 type) {
    ImageGen::OtpOptions options;
    options.type = type;
    options.payload = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    return ImageGen::otp_block(options);
}

QByteArray blank_otp() {
    ImageGen::OtpOptions options;
    options.blank = true;
    return ImageGen::otp_block(options);
}

// The program's own image, as its resources hold it.
QByteArray program_image() {
    QFile file(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/firmware.bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A unit as a row of the table names it.
struct UnitKind {
    QByteArray image;
    QByteArray otp;
};

UnitKind unit_kind(const QString& name) {
    if (name == "C1") {
        return {image_of(3, "C1"), otp_of(3)};
    }
    if (name == "C2") {
        return {program_image(), otp_of(3)};
    }
    if (name == "C2 changed") {
        return {image_of(3, "C2", 200000), otp_of(3)};
    }
    if (name == "J9") {
        return {image_of(43, "J1"), otp_of(43)};
    }
    if (name == "blank OTP") {
        return {image_of(3, "C1"), blank_otp()};
    }
    return {};
}

} // namespace

class TestCliVunit : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VunitBench> bench;
    std::unique_ptr<QTemporaryDir> runtime;

    void make_unit(int unit, const QString& kind, const QStringList& extra = {},
                   int away_ms = return_delay_ms) {
        const UnitKind made = unit_kind(kind);
        QVERIFY2(!made.image.isEmpty(), qPrintable("no such unit: " + kind));
        const QString image = QString("image_%1.bin").arg(unit);
        const QString otp = QString("otp_%1.bin").arg(unit);
        QVERIFY(bench->write_file(image, made.image));
        QVERIFY(bench->write_file(otp, made.otp));
        vunit(QStringList{"make", "--unit", QString::number(unit), "--firmware", bench->file(image),
                          "--otp", bench->file(otp), "--return-delay-ms",
                          QString::number(away_ms)} +
              extra);
    }

    void vunit(const QStringList& arguments) {
        const auto done = bench->vunit(arguments);
        QVERIFY2(done.exit_code == 0, qPrintable(arguments.join(" ") + ": " + done.output));
    }

    QByteArray flash_of(int unit, int length) {
        const QString out = bench->file(QString("dump_%1.bin").arg(unit));
        const auto done = bench->vunit({"dump", "--unit", QString::number(unit), "--flash",
                                        "--length", QString::number(length), "--out", out});
        return done.exit_code == 0 ? bench->read_file(QString("dump_%1.bin").arg(unit))
                                   : QByteArray();
    }

    CliProcess::Result cli(const QStringList& arguments) {
        return CliProcess::run(bench->unit_dir(), runtime->path(), arguments, run_limit_ms);
    }

    // Every --json run: nothing but JSON objects, the last one the exit status.
    static void check_json(const CliProcess::Result& result) {
        QVERIFY2(result.json_problem.isEmpty(), qPrintable("not JSON: " + result.json_problem));
        QVERIFY2(!result.events.isEmpty(), result.err.constData());
        const QJsonObject last = result.events.last();
        QCOMPARE(last["event"].toString(), QString("finished"));
        QCOMPARE(last["exit_status"].toInt(), result.exit_code);
    }

    // The dfu-util commands the program started (its --verbose log), one line each.
    static QStringList started_commands(const CliProcess::Result& result) {
        QStringList commands;
        for (const QString& line : QString::fromUtf8(result.err).split('\n')) {
            if (line.contains("Start ") && line.contains("dfu-util")) {
                commands << line;
            }
        }
        return commands;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(CliProcess::program()), "VELANTO_CLI_PROGRAM is not set");
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        QVERIFY(!program_image().isEmpty());
    }

    void init() {
        bench = std::make_unique<VunitBench>();
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(bench->ready() && runtime->isValid());
    }

    // Run from its build tree, the program is no package's: the access advice names the
    // source tree's script, which a package user would not have.
    void access_advice_fits_the_build_tree() {
        make_unit(1, "C1");
        vunit({"fault", "access-denied"});
        const CliProcess::Result result = cli({"upgrade"});
        QCOMPARE(result.exit_code, 6);
        QVERIFY2(result.err.contains("install the udev rule from the source folder (sudo "
                                     "scripts/udev-rule.sh install) and reconnect the unit"),
                 result.err.constData());
        QVERIFY2(!result.err.contains("rule is installed"), result.err.constData());
    }

    void exit_status_tells_what_happened_data() {
        QTest::addColumn<QStringList>("units");     // unit 1, 2, ...
        QTest::addColumn<QStringList>("fault");     // velanto-vunit arguments, or none
        QTest::addColumn<QStringList>("arguments"); // before --json
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // of the error event; empty: none

        const QStringList upgrade{"upgrade", "--wait", "60"};
        QTest::newRow("current unit: verified")
            << QStringList{"C2"} << QStringList{} << upgrade << 0 << "";
        QTest::newRow("current unit, verify")
            << QStringList{"C2"} << QStringList{} << QStringList{"verify"} << 0 << "";
        QTest::newRow("no unit") << QStringList{} << QStringList{} << upgrade << 2 << "no_unit";
        QTest::newRow("two units without --serial")
            << QStringList{"C1", "C1"} << QStringList{} << upgrade << 2 << "several_units";
        QTest::newRow("no unit with that serial")
            << QStringList{"C1"} << QStringList{} << (upgrade + QStringList{"--serial", "0BAD"})
            << 2 << "unit_not_found";
        QTest::newRow("unit without a readable serial")
            << QStringList{"C1"} << QStringList{"fault", "no-serial"} << upgrade << 2
            << "unready_unit";
        // Listed, read, judged; then a second unit is plugged in before the write.
        QTest::newRow("second unit arrives before the write")
            << QStringList{"C1"} << QStringList{"fault", "second-unit", "--after-runs", "3"}
            << upgrade << 2 << "unit_changed";
        QTest::newRow("second unit arrives beside the named one")
            << QStringList{"C1"} << QStringList{"fault", "second-unit", "--after-runs", "3"}
            << (upgrade + QStringList{"--serial", serial_1}) << 0 << "";
        QTest::newRow("another product")
            << QStringList{"J9"} << QStringList{} << upgrade << 3 << "other_product";
        QTest::newRow("blank OTP block")
            << QStringList{"blank OTP"} << QStringList{} << upgrade << 3 << "blank_otp";
        QTest::newRow("blank OTP block, verify") << QStringList{"blank OTP"} << QStringList{}
                                                 << QStringList{"verify"} << 3 << "blank_otp";
        // The desired revision with other bytes: upgrade writes the image once more.
        QTest::newRow("unit holds a changed byte: written again")
            << QStringList{"C2 changed"} << QStringList{} << upgrade << 0 << "";
        QTest::newRow("unit holds a changed byte, verify")
            << QStringList{"C2 changed"} << QStringList{} << QStringList{"verify"} << 4 << "";
        QTest::newRow("read-back changes a byte")
            << QStringList{"C2"} << QStringList{"fault", "corrupt-read", "--address", "0x08010000"}
            << QStringList{"verify"} << 4 << "";
        QTest::newRow("write fails: unit vanishes mid-download")
            << QStringList{"C1"} << QStringList{"fault", "vanish", "--after-bytes", "100000"}
            << upgrade << 5 << "write_failed";
        QTest::newRow("read of the OTP block stalls")
            << QStringList{"C1"} << QStringList{"fault", "stall", "--alt", "2"} << upgrade << 5
            << "read_failed";
        // One USB error in the 2048-byte read of a current unit's information block: a
        // failed read, never a unit "without firmware of its own" to be written.
        QTest::newRow("read of the information block stalls once")
            << QStringList{"C2"} << QStringList{"fault", "stall", "--alt", "0", "--times", "1"}
            << upgrade << 5 << "read_failed";
        QTest::newRow("another program has claimed the unit")
            << QStringList{"C1"} << QStringList{"fault", "busy"} << upgrade << 2 << "unit_busy";
        QTest::newRow("two units with one serial")
            << QStringList{"C1"} << QStringList{"fault", "second-unit", "--serial", serial_1}
            << upgrade << 2 << "several_units";
        QTest::newRow("two units with the serial named")
            << QStringList{"C1"} << QStringList{"fault", "second-unit", "--serial", serial_1}
            << (upgrade + QStringList{"--serial", serial_1}) << 2 << "several_units";
        QTest::newRow("access denied") << QStringList{"C1"} << QStringList{"fault", "access-denied"}
                                       << upgrade << 6 << "access_denied";
        QTest::newRow("access denied, list")
            << QStringList{"C1"} << QStringList{"fault", "access-denied"} << QStringList{"list"}
            << 6 << "access_denied";
        QTest::newRow("usage: unknown command")
            << QStringList{"C1"} << QStringList{} << QStringList{"flash"} << 1 << "";
    }

    void exit_status_tells_what_happened() {
        QFETCH(QStringList, units);
        QFETCH(QStringList, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, reason);

        for (int i = 0; i < units.size(); ++i) {
            make_unit(i + 1, units[i]);
        }
        if (!fault.isEmpty()) {
            vunit(fault);
        }
        const QByteArray before = units.isEmpty() ? QByteArray() : flash_of(1, 402612);

        const CliProcess::Result result = cli(arguments + QStringList{"--json"});
        QVERIFY2(result.exit_code == status, qPrintable(QString("exit %1\n%2%3")
                                                            .arg(result.exit_code)
                                                            .arg(QString::fromUtf8(result.out),
                                                                 QString::fromUtf8(result.err))));
        if (status == 1) {
            QVERIFY(result.out.isEmpty());
            QVERIFY(result.err.contains("unknown command: flash"));
            return;
        }
        check_json(result);

        const QList<QJsonObject> errors = result.of("error");
        if (reason.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(result.names().join(" ")));
        } else {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.front()["reason"].toString(), reason);
        }
        // Only upgrade writes, and only a unit whose verification found other bytes again.
        const bool rewrites = units == QStringList{"C2 changed"} && arguments.front() == "upgrade";
        QCOMPARE(result.of("rewrite").size(), rewrites ? 1 : 0);
        if (rewrites) {
            QCOMPARE(result.of("rewrite").front()["reason"].toString(), QString("differs"));
            QStringList steps = result.names();
            steps.removeAll("progress");
            QCOMPARE(steps, (QStringList{"unit_found", "unit_read", "verify_started", "verified",
                                         "rewrite", "write_started", "written", "waiting",
                                         "unit_returned", "unit_read", "verify_started", "verified",
                                         "recorded", "finished"}));
        }
        if (status == 4) {
            QCOMPARE(result.of("verified").size(), 1);
            QCOMPARE(result.of("verified").front()["result"].toString(), QString("differs"));
        }
        if (status == 0) {
            QCOMPARE(result.of("verified").last()["result"].toString(), QString("equal"));
            QCOMPARE(flash_of(1, program_image().size()), program_image());
        }
        if (reason == "write_failed") {
            // dfu-util's own account of the failure travels with its exit code.
            QVERIFY(errors.front()["exit_code"].toInt() != 0);
            QVERIFY(!errors.front()["stderr"].toString().isEmpty());
        }
        // Every refusal leaves the flash as it was.
        if (status != 0 && reason != "write_failed" && !units.isEmpty()) {
            QVERIFY(result.of("write_started").isEmpty());
            QCOMPARE(flash_of(1, 402612), before);
        }
    }

    void upgrade_cycle_writes_waits_and_verifies() {
        make_unit(1, "C1");
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        check_json(result);

        QStringList steps = result.names();
        steps.removeAll("progress");
        QCOMPARE(steps, (QStringList{"unit_found", "unit_read", "write_started", "written",
                                     "waiting", "unit_returned", "unit_read", "verify_started",
                                     "verified", "recorded", "finished"}));
        // The attempt is in the service record, under the id the finished event gives.
        const QString attempt_id = result.events.last()["attempt_id"].toString();
        QVERIFY(!QUuid(attempt_id).isNull());
        QCOMPARE(result.of("recorded").front()["attempt_id"].toString(), attempt_id);
        const CliProcess::Result history = cli({"history", "--json"});
        QCOMPARE(history.exit_code, 0);
        const QJsonObject kept = QJsonDocument::fromJson(history.out.split('\n').front()).object();
        QCOMPARE(kept["attempt_id"].toString(), attempt_id);
        QCOMPARE(kept["outcome"].toString(), QString("verified"));
        QCOMPARE(kept["revision_before"].toString(), QString("C1"));
        QCOMPARE(kept["revision_after"].toString(), QString("C2"));
        QCOMPARE(kept["origin"].toString(), QString("cli"));
        const QList<QJsonObject> reads = result.of("unit_read");
        QCOMPARE(reads[0]["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(reads[0]["firmware_revision"].toString(), QString("C1"));
        QCOMPARE(reads[0]["product_name"].toString(), QString("Kal-40"));
        QCOMPARE(reads[1]["verdict"].toString(), QString("current"));
        QCOMPARE(reads[1]["firmware_revision"].toString(), QString("C2"));
        QCOMPARE(result.of("unit_found").front()["serial"].toString(), serial_1);
        QCOMPARE(result.of("unit_found").front()["path"].toString(), QString("1-1"));
        QCOMPARE(result.of("waiting").front()["seconds"].toInt(), 60);

        // The write's progress climbs to 100 %, then the read-back's.
        QMap<QString, int> highest;
        for (const QJsonObject& update : result.of("progress")) {
            const QString phase = update["phase"].toString();
            QVERIFY(update["percent"].toInt() >= highest.value(phase, 0));
            highest[phase] = update["percent"].toInt();
        }
        QCOMPARE(highest.value("writing"), 100);
        QCOMPARE(highest.value("reading"), 100);

        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    void upgrade_cycle_in_each_leave_data() {
        QTest::addColumn<QString>("leave");
        QTest::newRow("leave answered") << "answers";
        // ST's bootloader in the field: dfu-util exits 74 after the whole image is written.
        QTest::newRow("reset before the status") << "reset-before-status";
        QTest::newRow("reset before the acknowledgement") << "reset-before-ack";
    }

    // However the unit takes the leave request, upgrade waits for it, verifies it and exits 0.
    void upgrade_cycle_in_each_leave() {
        QFETCH(QString, leave);
        make_unit(1, "C1", {"--leave", leave});
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        check_json(result);
        QStringList steps = result.names();
        steps.removeAll("progress");
        QCOMPARE(steps, (QStringList{"unit_found", "unit_read", "write_started", "written",
                                     "waiting", "unit_returned", "unit_read", "verify_started",
                                     "verified", "recorded", "finished"}));
        const QJsonObject written = result.of("written").front();
        const bool answers = leave == "answers";
        QCOMPARE(written["leave_confirmed"].toBool(), answers);
        QCOMPARE(written["exit_code"].toInt(), answers ? 0 : 74);
        QCOMPARE(result.of("verified").front()["result"].toString(), QString("equal"));
        QCOMPARE(flash_of(1, program_image().size()), program_image());

        // The plain lines say where the exit code came from.
        make_unit(1, "C1", {"--leave", leave});
        const CliProcess::Result plain = cli({"upgrade", "--wait", "60"});
        QVERIFY2(plain.exit_code == 0, plain.out + plain.err);
        QCOMPARE(plain.out.contains("dfu-util's exit code 74 comes from the leave request alone"),
                 !answers);
        QVERIFY(plain.err.isEmpty());
    }

    // A whole upgrade with the unit at an STM32F4's typical speed: every phase reported, no
    // time-out tripped, verified.
    void upgrade_at_real_speed() {
        make_unit(1, "C1", {"--timing", "stm32f4-typical"});
        QElapsedTimer clock;
        clock.start();
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        qInfo().noquote() << QString("upgrade at typical speed: %1 ms").arg(clock.elapsed());
        check_json(result);
        QSet<QString> phases;
        for (const QJsonObject& update : result.of("progress")) {
            phases << update["phase"].toString();
        }
        QCOMPARE(phases, (QSet<QString>{"erasing", "writing", "reading"}));
        QCOMPARE(result.of("error").size(), 0);
        QCOMPARE(result.of("verified").front()["result"].toString(), QString("equal"));
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    // A block stalls midway, the unit stays in its bootloader half written and reads as the new
    // revision: upgrade tells the write as failed, and the next upgrade writes it whole. The
    // service record remembers the failed write, so the next run judges the unit as needing
    // the upgrade and writes it at once, without a comparison that is bound to fail first;
    // without that memory (another user's record) it finds the other bytes and writes again.
    void stalled_download_then_second_upgrade() {
        make_unit(1, "C1");
        vunit({"fault", "stall-download", "--after-bytes", "100000"});
        const CliProcess::Result failed = cli({"upgrade", "--json", "--wait", "60"});
        QCOMPARE(failed.exit_code, 5);
        check_json(failed);
        QCOMPARE(failed.of("written").size(), 0);
        const QJsonObject error = failed.of("error").front();
        QCOMPARE(error["reason"].toString(), QString("write_failed"));
        QCOMPARE(error["exit_code"].toInt(), 74);
        QCOMPARE(error["phase"].toString(), QString("writing"));
        QVERIFY2(error["percent"].toInt() > 0 && error["percent"].toInt() < 100,
                 qPrintable(QString::number(error["percent"].toInt())));
        QVERIFY(flash_of(1, program_image().size()) != program_image());

        const CliProcess::Result listed = cli({"list", "--json"});
        QCOMPARE(listed.of("unit_listed").front()["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(listed.of("unit_listed").front()["last_write_unverified"].toBool(), true);
        const CliProcess::Result plain = cli({"info"});
        QVERIFY2(plain.out.contains("Verdict: needs the upgrade to C2 (its last write was not "
                                    "verified)"),
                 plain.out);

        const CliProcess::Result again = cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY2(again.exit_code == 0, again.out + again.err);
        check_json(again);
        QCOMPARE(again.of("unit_read").front()["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(again.of("unit_read").front()["firmware_revision"].toString(), QString("C2"));
        // Read again after its own write, the unit is judged on that write alone.
        QCOMPARE(again.of("unit_read").last()["verdict"].toString(), QString("current"));
        QVERIFY(!again.of("unit_read").last().contains("last_write_unverified"));
        QStringList steps = again.names();
        steps.removeAll("progress");
        QCOMPARE(steps, (QStringList{"unit_found", "unit_read", "write_started", "written",
                                     "waiting", "unit_returned", "unit_read", "verify_started",
                                     "verified", "recorded", "finished"}));
        QCOMPARE(again.of("verified").last()["result"].toString(), QString("equal"));
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        // Verified now: the record no longer holds it against the unit.
        const CliProcess::Result after = cli({"list", "--json"});
        QCOMPARE(after.of("unit_listed").front()["verdict"].toString(), QString("current"));

        // Another runtime folder, another record: nothing remembered, the comparison decides.
        vunit({"fault", "stall-download", "--after-bytes", "100000"});
        QTemporaryDir other_runtime;
        QCOMPARE(CliProcess::run(bench->unit_dir(), other_runtime.path(),
                                 {"upgrade", "--force", "--json", "--wait", "60"}, run_limit_ms)
                     .exit_code,
                 5);
        QTemporaryDir forgetful;
        const CliProcess::Result unknown =
            CliProcess::run(bench->unit_dir(), forgetful.path(),
                            {"upgrade", "--json", "--wait", "60"}, run_limit_ms);
        QVERIFY2(unknown.exit_code == 0, unknown.out + unknown.err);
        QCOMPARE(unknown.of("unit_read").front()["verdict"].toString(), QString("current"));
        QCOMPARE(unknown.of("rewrite").size(), 1);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    void readback_watchdog_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("status");
        // Each upload request answered in 200 ms: the read takes many time-outs, moving.
        QTest::newRow("slow read-back is verified")
            << QStringList{"fault", "slow-upload", "--delay-ms", "200"} << 0;
        QTest::newRow("frozen read-back is killed")
            << QStringList{"fault", "freeze-upload", "--after-bytes", "100000"} << 5;
    }

    void readback_watchdog() {
        QFETCH(QStringList, fault);
        QFETCH(int, status);
        make_unit(1, "C2");
        vunit(fault);
        CliProcess process(bench->unit_dir(), runtime->path());
        process.set_variable("VELANTO_COMMAND_TIMEOUT_MS", "2000");
        QElapsedTimer clock;
        clock.start();
        process.start_cli({"verify", "--json"});
        const CliProcess::Result result = process.finish(run_limit_ms);
        QVERIFY2(result.exit_code == status, result.out + result.err);
        check_json(result);
        if (status == 0) {
            QVERIFY2(clock.elapsed() > 2 * 2000, "the read-back was not slow");
            QCOMPARE(result.of("verified").front()["result"].toString(), QString("equal"));
        } else {
            const QJsonObject error = result.of("error").front();
            QCOMPARE(error["reason"].toString(), QString("verify_read_failed"));
            QCOMPARE(error["exit_code"].toInt(), -1);
            QCOMPARE(error["no_progress_ms"].toInt(), 2000);
        }
    }

    void plain_lines_for_people() {
        make_unit(1, "C1");
        const CliProcess::Result result = cli({"upgrade", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        const QString out = QString::fromUtf8(result.out);
        QVERIFY2(out.contains("Unit " + serial_1 + " at USB path 1-1\n"), qPrintable(out));
        QVERIFY(out.contains("Kal-40, firmware C1: needs the upgrade to C2\n"));
        QVERIFY(out.contains("Writing firmware C2 to unit " + serial_1));
        QVERIFY(out.contains("Waiting up to 60 s for unit " + serial_1 + " to return.\n"));
        QVERIFY(out.contains("Verified: unit " + serial_1 + " holds exactly firmware C2.\n"));
        // Not a terminal: no progress bar, no bootloader steps.
        QVERIFY(!out.contains('\r'));
        QVERIFY(!out.contains("MODEL"));
        QVERIFY(result.err.isEmpty());
    }

    void list_shows_every_unit() {
        make_unit(1, "C1");
        make_unit(2, "C2");
        make_unit(3, "J9");
        const CliProcess::Result result = cli({"list", "--json"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        check_json(result);
        const QList<QJsonObject> units = result.of("unit_listed");
        QCOMPARE(units.size(), 3);
        const QStringList serials{serial_1, serial_2, serial_3};
        const QStringList verdicts{"needs_upgrade", "current", "other_product"};
        const QStringList revisions{"C1", "C2", "J1"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(units[i]["serial"].toString(), serials[i]);
            QCOMPARE(units[i]["path"].toString(), QString("1-%1").arg(i + 1));
            QCOMPARE(units[i]["verdict"].toString(), verdicts[i]);
            QCOMPARE(units[i]["firmware_revision"].toString(), revisions[i]);
        }
        QCOMPARE(units[2]["product_name"].toString(), QString("J9"));

        const CliProcess::Result plain = cli({"list"});
        const QStringList lines = QString::fromUtf8(plain.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(serial_1) && lines[0].contains("1-1") &&
                lines[0].contains("Kal-40") && lines[0].endsWith("needs the upgrade to C2"));
        QVERIFY(lines[1].endsWith("current"));
        QVERIFY(lines[2].endsWith("cannot be upgraded here: another product"));
    }

    void info_shows_both_blocks() {
        make_unit(1, "C1");
        const CliProcess::Result result = cli({"info", "--json"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        check_json(result);
        QCOMPARE(result.of("unit_info").size(), 1);
        const QJsonObject info = result.of("unit_info").front();
        QCOMPARE(info["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(info["desired_revision"].toString(), QString("C2"));
        const QJsonObject otp = info["otp"].toObject();
        QCOMPARE(otp["record_valid"].toBool(), true);
        QCOMPARE(otp["product_type"].toInt(), 3);
        QCOMPARE(otp["payload"].toString(), QString("10 21 32 43 54 65 76 87"));
        const QJsonObject firmware = info["firmware"].toObject();
        QCOMPARE(firmware["revision"].toString(), QString("C1"));
        QCOMPARE(firmware["name"].toString(), QString("KAL40"));
        QCOMPARE(firmware["details"].toArray().size(), 9);
        QCOMPARE(firmware["details"].toArray()[7].toObject()["key"].toString(), QString("Tag"));
        // info writes nothing and reads no flash beyond the information block.
        QVERIFY(result.of("write_started").isEmpty() && result.of("verify_started").isEmpty());

        const QString sha256 =
            QCryptographicHash::hash(program_image(), QCryptographicHash::Sha256).toHex();
        QCOMPARE(info["desired_sha256"].toString(), sha256);

        const CliProcess::Result plain = cli({"info"});
        QVERIFY(plain.out.contains(
            "Embedded image: Kal-40 firmware C2\n  SHA-256:  " + sha256.toLatin1() + "\n"));
        const CliProcess::Result version = cli({"--version"});
        QVERIFY2(version.out.endsWith("\nfirmware image C2 for Kal-40 (product type 3), SHA-256 " +
                                      sha256.toLatin1() + "\n"),
                 version.out);
        QCOMPARE(plain.out.count("at USB path"), 1);
        QVERIFY(plain.out.startsWith("Unit " + serial_1.toLatin1() +
                                     " at USB path 1-1\nOTP "
                                     "block:\n"));
        QVERIFY(plain.out.contains("  payload:  10 21 32 43 54 65 76 87\n"));
        QVERIFY(plain.out.contains("  revision: C1\n"));
        QVERIFY(plain.out.contains("Verdict: needs the upgrade to C2"));
    }

    void three_units_upgraded_in_parallel() {
        const QStringList serials{serial_1, serial_2, serial_3};
        for (int unit = 1; unit <= 3; ++unit) {
            make_unit(unit, "C1");
        }
        std::vector<std::unique_ptr<CliProcess>> processes;
        for (const QString& serial : serials) {
            processes.push_back(std::make_unique<CliProcess>(bench->unit_dir(), runtime->path()));
            processes.back()->start_cli(
                {"upgrade", "--serial", serial, "--json", "--verbose", "--wait", "60"});
        }
        for (int i = 0; i < 3; ++i) {
            const CliProcess::Result result = processes[i]->finish(run_limit_ms);
            QVERIFY2(result.exit_code == 0, result.out + result.err);
            check_json(result);
            // Each process wrote once, to its own unit, and verified it.
            const QList<QJsonObject> writes = result.of("write_started");
            QCOMPARE(writes.size(), 1);
            QCOMPARE(writes.front()["serial"].toString(), serials[i]);
            QCOMPARE(result.of("verified").front()["result"].toString(), QString("equal"));
            // Every dfu-util run of the process named its unit, and only one was a download.
            const QStringList commands = started_commands(result);
            QVERIFY(commands.size() >= 4);
            int downloads = 0;
            for (const QString& command : commands) {
                QVERIFY2(command.contains("\"-S\", \"" + serials[i] + "\""), qPrintable(command));
                downloads += command.contains("\"-D\"") ? 1 : 0;
            }
            QCOMPARE(downloads, 1);
        }
        for (int unit = 1; unit <= 3; ++unit) {
            QCOMPARE(flash_of(unit, program_image().size()), program_image());
        }
    }

    void second_process_on_one_serial_refuses() {
        make_unit(1, "C1", {}, 4000);
        CliProcess first(bench->unit_dir(), runtime->path());
        first.start_cli({"upgrade", "--serial", serial_1, "--json", "--wait", "60"});
        QVERIFY(first.wait_for_output("\"event\":\"waiting\"", run_limit_ms));

        const CliProcess::Result second = cli({"upgrade", "--serial", serial_1, "--json"});
        QCOMPARE(second.exit_code, 2);
        check_json(second);
        QCOMPARE(second.of("error").front()["reason"].toString(), QString("unit_busy"));
        QCOMPARE(qint64(second.of("error").front()["holder_pid"].toDouble()), first.processId());
        QCOMPARE(second.of("error").front()["holder"].toString(), QString("cli"));
        QVERIFY(second.of("unit_read").isEmpty());
        // Named in another case, it is the same unit, and as busy.
        const CliProcess::Result lower = cli({"verify", "--serial", serial_1.toLower(), "--json"});
        QCOMPARE(lower.exit_code, 2);
        check_json(lower);
        QCOMPARE(lower.of("error").front()["reason"].toString(), QString("unit_busy"));
        const CliProcess::Result plain = cli({"upgrade", "--serial", serial_1});
        QCOMPARE(plain.exit_code, 2);
        QVERIFY2(plain.err.contains(QString("unit %1 is in use by another velanto-upgrade-cli "
                                            "(process %2); wait until it has finished")
                                        .arg(serial_1)
                                        .arg(first.processId())
                                        .toUtf8()),
                 plain.err.constData());

        const CliProcess::Result done = first.finish(run_limit_ms);
        QVERIFY2(done.exit_code == 0, done.out + done.err);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    void unit_driven_by_the_window_is_refused() {
        make_unit(1, "C1");
        // The window's worker holds this lock while it drives the unit.
        qputenv("VELANTO_UNIT_LOCK_DIR", runtime->path().toLocal8Bit());
        upgrade::UnitLocker window(upgrade::Origin::window);
        QCOMPARE(window.take(serial_1), upgrade::UnitLocker::Claim::held);
        for (const QStringList& arguments :
             {QStringList{"upgrade", "--json"},
              QStringList{"verify", "--serial", serial_1, "--json"}}) {
            const CliProcess::Result result = cli(arguments);
            QCOMPARE(result.exit_code, 2);
            check_json(result);
            QCOMPARE(result.of("error").front()["reason"].toString(), QString("unit_busy"));
            QCOMPARE(qint64(result.of("error").front()["holder_pid"].toDouble()),
                     QCoreApplication::applicationPid());
            QCOMPARE(result.of("error").front()["holder"].toString(), QString("window"));
            // Found by the listing or named, the refused unit is named at the end.
            QCOMPARE(result.events.last()["serial"].toString(), serial_1);
        }
        const CliProcess::Result plain = cli({"upgrade"});
        QVERIFY2(plain.err.contains(QString("unit %1 is in use by the upgrade tool's window "
                                            "(process %2)")
                                        .arg(serial_1)
                                        .arg(QCoreApplication::applicationPid())
                                        .toUtf8()),
                 plain.err.constData());
        const CliProcess::Result listed = cli({"list", "--json"});
        QCOMPARE(listed.exit_code, 0);
        QCOMPARE(listed.of("unit_listed").front()["verdict"].toString(), QString("busy"));
        QCOMPARE(flash_of(1, 402612).left(2048), image_of(3, "C1").left(2048));
    }

    // A serial is the listing's whole serial field, whatever it holds; one that dfu-util's
    // -S cannot name (it splits at a comma) leaves the unit not ready.
    void serial_is_read_whole_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("status");
        QTest::newRow("double quote") << "20\"6D32A3524E" << 0;
        QTest::newRow("blank and dash") << "AB 12-x" << 0;
        QTest::newRow("comma") << "206D,32A3524E" << 2;
    }

    void serial_is_read_whole() {
        QFETCH(QString, serial);
        QFETCH(int, status);
        make_unit(1, "C1", {"--serial", serial});
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY2(result.exit_code == status, result.out + result.err);
        check_json(result);
        if (status == 0) {
            QCOMPARE(result.of("unit_found").front()["serial"].toString(), serial);
            QCOMPARE(result.of("verified").front()["result"].toString(), QString("equal"));
            QCOMPARE(flash_of(1, program_image().size()), program_image());
        } else {
            QCOMPARE(result.of("error").front()["reason"].toString(), QString("unready_unit"));
            QVERIFY(result.of("write_started").isEmpty());
        }
    }

    // The temporary folder's disk full while dfu-util saves what it reads: the computer's
    // fault, named with its folder, not a unit that failed; nothing is written.
    void full_temporary_folder_is_the_computers_fault_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("spare_pages"); // beside the working files
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("during the OTP read") << "C1" << 0 << QStringList{"upgrade"};
        // Room for the two small blocks, not for the read-back of the whole image.
        QTest::newRow("during the read-back") << "C2" << 3 << QStringList{"verify"};
    }

    void full_temporary_folder_is_the_computers_fault() {
        QFETCH(QString, unit);
        QFETCH(int, spare_pages);
        QFETCH(QStringList, arguments);
        SmallTmpfs tmp(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR"),
                       {"firmware.bin", "dfu-util", "libusb-1.0.so.0"}, spare_pages);
        if (!tmp.ready()) {
            QSKIP(qPrintable(tmp.why_not()));
        }
        make_unit(1, unit);
        const QByteArray before = flash_of(1, 402612);
        CliProcess process(bench->unit_dir(), runtime->path());
        process.set_variable("TMPDIR", tmp.path());
        process.start_cli(arguments + QStringList{"--json"});
        const CliProcess::Result result = process.finish(run_limit_ms);
        QVERIFY2(result.exit_code == 5, result.out + result.err);
        check_json(result);
        const QJsonObject error = result.of("error").front();
        QCOMPARE(error["reason"].toString(), QString("disk_full"));
        QCOMPARE(error["folder"].toString(), tmp.path());
        QVERIFY(error["stderr"].toString().contains("No space left on device"));
        QVERIFY(result.of("write_started").isEmpty());
        QCOMPARE(flash_of(1, 402612), before);

        // Told in words that name the folder and what to do.
        CliProcess plain(bench->unit_dir(), runtime->path());
        plain.set_variable("TMPDIR", tmp.path());
        plain.start_cli(arguments);
        const CliProcess::Result told = plain.finish(run_limit_ms);
        QCOMPARE(told.exit_code, 5);
        QVERIFY2(told.err.contains(("the disk of the temporary folder " + tmp.path() +
                                    " is full (the unit is not at fault)")
                                       .toUtf8()),
                 told.err.constData());
        QVERIFY(told.err.contains("TMPDIR"));
    }

    // A command line killed outright in the middle of its write: its dfu-util writes on and
    // keeps the unit locked, so that a command line started at once, with another runtime
    // folder (as through sudo), refuses as for a busy unit and never reads it; once the
    // write is over, the unit holds the image.
    void killed_during_the_write_keeps_the_unit_locked_data() {
        QTest::addColumn<bool>("system_lock_folder");
        QTest::newRow("lock folder of the test") << false;
        QTest::newRow("the system's lock folder") << true;
    }

    void killed_during_the_write_keeps_the_unit_locked() {
        QFETCH(bool, system_lock_folder);
        QTemporaryDir locks;
        QVERIFY(locks.isValid());
        // Empty: the program's own choice, the system's shared lock folder; the serial is
        // then one of this run's own, apart from every other program's.
        qputenv("VELANTO_UNIT_LOCK_DIR", system_lock_folder ? QByteArray() : locks.path().toUtf8());
        const QString serial =
            system_lock_folder ? QString("T%1").arg(QCoreApplication::applicationPid()) : serial_1;
        // The unit holds the write midway, so that the second run surely comes while it goes
        // on.
        make_unit(1, "C1", {"--poll-ms", "10", "--serial", serial});
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        CliProcess first(bench->unit_dir(), runtime->path());
        // The killed program cannot remove its working directory; it leaves it in here.
        QTemporaryDir killed_temp_dir;
        first.set_variable("TMPDIR", killed_temp_dir.path());
        first.start_cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY(first.wait_for_output("\"phase\":\"writing\"", run_limit_ms));
        ::kill(pid_t(first.processId()), SIGKILL);
        first.finish(run_limit_ms);

        QTemporaryDir other_runtime;
        const CliProcess::Result second = CliProcess::run(bench->unit_dir(), other_runtime.path(),
                                                          {"upgrade", "--json"}, run_limit_ms);
        QVERIFY2(second.exit_code == 2, second.out + second.err);
        check_json(second);
        QCOMPARE(second.of("error").front()["reason"].toString(), QString("unit_busy"));
        // Refused on the lock, before any dfu-util run touched the unit.
        QVERIFY(second.of("error").front().contains("holder_pid"));
        QVERIFY(!second.of("error").front().contains("exit_code"));
        QVERIFY(second.of("unit_read").isEmpty());
        vunit({"fault", "clear"});

        // Until the write is over every run finds the unit busy (or away while it restarts);
        // then it is current and verified, without a write of its own.
        QElapsedTimer clock;
        clock.start();
        CliProcess::Result next;
        do {
            QThread::msleep(200);
            next = CliProcess::run(bench->unit_dir(), other_runtime.path(),
                                   {"upgrade", "--json", "--wait", "60"}, run_limit_ms);
            QVERIFY2(next.exit_code == 0 || next.exit_code == 2, next.out + next.err);
        } while (next.exit_code != 0 && clock.elapsed() < run_limit_ms);
        QVERIFY2(next.exit_code == 0, next.out + next.err);
        QCOMPARE(next.of("unit_read").front()["verdict"].toString(), QString("current"));
        QVERIFY(next.of("write_started").isEmpty());
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        qunsetenv("VELANTO_UNIT_LOCK_DIR");
        if (system_lock_folder) {
            QFile::remove(support::unit_lock_directory() + "/" + support::unit_lock_name(serial));
        }
    }

    // The working folder goes (a cleaner of the temporary folder, say) while the program waits
    // for the unit's return: the computer's fault, told at once, never a unit that did not come
    // back after the whole wait.
    void working_folder_removed_while_waiting_is_the_computers_fault() {
        make_unit(1, "C1", {}, 600000); // away far longer than the wait below
        QTemporaryDir temp;
        CliProcess process(bench->unit_dir(), runtime->path());
        process.set_variable("TMPDIR", temp.path());
        process.start_cli({"upgrade", "--json", "--wait", "3000"});
        QVERIFY(process.wait_for_output("\"event\":\"waiting\"", run_limit_ms));
        const QStringList dirs = QDir(temp.path()).entryList({"upgrade_*"}, QDir::Dirs);
        QCOMPARE(dirs.size(), 1);
        QVERIFY(QDir(temp.filePath(dirs.front())).removeRecursively());

        const CliProcess::Result result = process.finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 5);
        QCOMPARE(result.of("error").size(), 1);
        const QString reason = result.of("error").front()["reason"].toString();
        QVERIFY2(reason == "tool_not_proven" || reason == "working_files_missing",
                 qPrintable(reason));
        QCOMPARE(flash_of(1, program_image().size()), program_image()); // it was written
    }

    void working_image_replaced_writes_and_compares_nothing_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("moment"); // the event after which the image is replaced
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("step"); // where the program notices

        const QStringList upgrade{"upgrade", "--json", "--wait", "60"};
        const QStringList verify{"verify", "--json"};
        const QByteArray read = "\"event\":\"unit_read\"";
        const QByteArray found = "\"event\":\"unit_found\"";
        const QByteArray written = "\"event\":\"written\"";
        for (const char* replacement :
             {"one byte changed", "another product's image", "cut to 1000 bytes", "removed"}) {
            QTest::addRow("before the write, %s", replacement)
                << "C1" << upgrade << read << replacement << "write";
        }
        for (const char* replacement :
             {"one byte changed", "another product's image", "cut to 1000 bytes"}) {
            QTest::addRow("before the verification, %s", replacement)
                << "C2" << verify << found << replacement << "verify";
        }
        QTest::newRow("after the write, before its verification")
            << "C1" << upgrade << written << "one byte changed"
            << "verify";
    }

    // The working copy of the image is replaced while the program runs: nothing but the
    // carried image is written, and nothing is called equal to anything else.
    void working_image_replaced_writes_and_compares_nothing() {
        QFETCH(QString, unit);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, moment);
        QFETCH(QString, replacement);
        QFETCH(QString, step);
        make_unit(1, unit);
        // Every dfu-util run waits on the bus a while: time to replace the image.
        vunit({"fault", "hang", "--ms", "1500"});
        const QByteArray before = flash_of(1, program_image().size());
        QTemporaryDir temp;
        CliProcess process(bench->unit_dir(), runtime->path());
        process.set_variable("TMPDIR", temp.path());
        process.start_cli(arguments);
        QVERIFY(process.wait_for_output(moment, run_limit_ms));

        const QStringList dirs = QDir(temp.path()).entryList({"upgrade_*"}, QDir::Dirs);
        QCOMPARE(dirs.size(), 1);
        const QString image = temp.filePath(dirs.front() + "/firmware.bin");
        QVERIFY(QFile::remove(image));
        QByteArray bytes = program_image();
        if (replacement == "one byte changed") {
            bytes[0x20000] = char(bytes[0x20000] ^ 0x01);
        } else if (replacement == "another product's image") {
            bytes = image_of(43, "J1");
        } else if (replacement == "cut to 1000 bytes") {
            bytes = bytes.left(1000);
        }
        if (replacement != "removed") {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }

        const CliProcess::Result result = process.finish(run_limit_ms);
        check_json(result);
        QCOMPARE(result.exit_code, 5);
        QCOMPARE(result.of("error").size(), 1);
        const QJsonObject error = result.of("error").front();
        QCOMPARE(error["reason"].toString(), QString("image_not_proven"));
        QCOMPARE(error["step"].toString(), step);
        QCOMPARE(error["path"].toString(), image);
        QCOMPARE(error["proof"].toString(),
                 QString(replacement == "removed" ? "missing" : "differs"));
        QVERIFY(result.of("verified").isEmpty());
        if (!moment.contains("written")) {
            QVERIFY(result.of("write_started").isEmpty());
            QCOMPARE(flash_of(1, program_image().size()), before);
        } else {
            // The write before the replacement was the carried image's.
            QCOMPARE(flash_of(1, program_image().size()), program_image());
        }
    }

    // Killed outright, a run leaves its working directory behind; the next run removes it,
    // and leaves that of a run still going alone.
    void working_directory_of_a_killed_run_is_removed() {
        make_unit(1, "C1", {}, 60000);
        make_unit(2, "C1", {"--serial", serial_2}, 60000);
        QTemporaryDir temp;
        const auto start = [&](CliProcess& process, const QString& serial) {
            process.set_variable("TMPDIR", temp.path());
            process.start_cli({"upgrade", "--serial", serial, "--json", "--wait", "120"});
            return process.wait_for_output("\"event\":\"waiting\"", run_limit_ms);
        };
        const auto dirs = [&] { return QDir(temp.path()).entryList({"upgrade_*"}, QDir::Dirs); };
        CliProcess killed(bench->unit_dir(), runtime->path());
        QVERIFY(start(killed, serial_1));
        const QStringList of_killed = dirs();
        QCOMPARE(of_killed.size(), 1);
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.finish(run_limit_ms);
        CliProcess running(bench->unit_dir(), runtime->path());
        QVERIFY(start(running, serial_2));
        QStringList of_running = dirs();
        of_running.removeAll(of_killed.front());
        QCOMPARE(of_running.size(), 1);

        CliProcess next(bench->unit_dir(), runtime->path());
        next.set_variable("TMPDIR", temp.path());
        next.start_cli({"list", "--json"});
        next.finish(run_limit_ms);
        QCOMPARE(dirs(), of_running);
        QCOMPARE(running.state(), QProcess::Running);
    }

    void lock_of_a_killed_process_does_not_block() {
        make_unit(1, "C1", {}, 4000);
        CliProcess first(bench->unit_dir(), runtime->path());
        // The killed program cannot remove its working directory; it leaves it in here.
        QTemporaryDir killed_temp_dir;
        first.set_variable("TMPDIR", killed_temp_dir.path());
        first.start_cli({"upgrade", "--serial", serial_1, "--json", "--wait", "60"});
        QVERIFY(first.wait_for_output("\"event\":\"waiting\"", run_limit_ms));
        ::kill(pid_t(first.processId()), SIGKILL);
        first.finish(run_limit_ms);
        QVERIFY(QFile::exists(support::unit_lock_directory() + "/" +
                              support::unit_lock_name(serial_1)));
        QVERIFY(bench->wait_for_units(4, run_limit_ms));

        // The dead process's lock is left behind; the next run takes the unit all the same. The
        // record holds the killed attempt as interrupted, its write never verified: the unit
        // is written once more and verified.
        const CliProcess::Result next =
            cli({"upgrade", "--serial", serial_1, "--json", "--wait", "60"});
        QVERIFY2(next.exit_code == 0, next.out + next.err);
        QCOMPARE(next.of("unit_read").front()["verdict"].toString(), QString("needs_upgrade"));
        QCOMPARE(next.of("unit_read").front()["last_write_unverified"].toBool(), true);
        QCOMPARE(next.of("write_started").size(), 1);
        QCOMPARE(next.of("verified").last()["result"].toString(), QString("equal"));
    }

    void signal_during_download_waits_for_it_data() {
        QTest::addColumn<bool>("whole_group"); // as Ctrl+C on a terminal: dfu-util too
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGINT to the group") << true << int(SIGINT);
        QTest::newRow("SIGTERM to the program") << false << int(SIGTERM);
        QTest::newRow("SIGHUP to the program") << false << int(SIGHUP);
        QTest::newRow("SIGQUIT to the program") << false << int(SIGQUIT); // Ctrl+\\ alone
    }

    void signal_during_download_waits_for_it() {
        QFETCH(bool, whole_group);
        QFETCH(int, signal_number);
        // The unit holds the write midway, so the signal surely comes while it runs; it goes
        // on once the program has told the signal.
        make_unit(1, "C1", {"--poll-ms", "10"});
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        CliProcess process(bench->unit_dir(), runtime->path(), true);
        process.start_cli({"upgrade", "--json", "--wait", "60"});
        QVERIFY(process.wait_for_output("\"phase\":\"writing\"", run_limit_ms));
        const pid_t pid = pid_t(process.processId());
        ::kill(whole_group ? -pid : pid, signal_number);
        const bool told = process.wait_for_output("\"event\":\"stop_pending\"", run_limit_ms);
        vunit({"fault", "clear"});
        QVERIFY(told);

        const CliProcess::Result result = process.finish(run_limit_ms);
        QCOMPARE(result.exit_code, 128 + signal_number);
        check_json(result);
        QStringList steps = result.names();
        steps.removeAll("progress");
        // Told at once that the signal was heard, while the write went on.
        QCOMPARE(steps, (QStringList{"unit_found", "unit_read", "write_started", "stop_pending",
                                     "written", "error", "recorded", "finished"}));
        QVERIFY(result.names().lastIndexOf("progress") > result.names().indexOf("stop_pending"));
        QCOMPARE(result.of("stop_pending").front()["signal"].toInt(), signal_number);
        QCOMPARE(result.of("error").front()["reason"].toString(), QString("interrupted"));
        QCOMPARE(result.of("error").front()["signal"].toInt(), signal_number);
        // The download ran to its end; the unit reset at the leave, as ST's bootloader does.
        QCOMPARE(result.of("written").front()["exit_code"].toInt(), 74);
        QCOMPARE(result.of("written").front()["leave_confirmed"].toBool(), false);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        // Written, not verified: the run ends with the command that verifies the unit, and
        // that command, run as given, does.
        const QJsonObject finished = result.events.last();
        QCOMPARE(finished["serial"].toString(), serial_1);
        QCOMPARE(finished["next_step"].toString(), QString("verify"));
        const QString command = finished["verify_command"].toString();
        QCOMPARE(command, "velanto-upgrade-cli verify --serial " + serial_1);
        QVERIFY(bench->wait_for_units(4, run_limit_ms));
        const CliProcess::Result verified = cli(command.split(' ').mid(1) + QStringList{"--json"});
        QVERIFY2(verified.exit_code == 0, verified.out + verified.err);
        QCOMPARE(verified.of("verified").front()["result"].toString(), QString("equal"));
    }

    // Ctrl+C during a write, as a person sees it: the write ends whole, then the run says the
    // unit is written but not verified, and how to verify it.
    void signal_during_download_tells_how_to_verify() {
        make_unit(1, "C1", {"--poll-ms", "10"});
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        CliProcess process(bench->unit_dir(), runtime->path(), true);
        process.start_cli({"upgrade", "--wait", "60"});
        // Told before the download starts; the unit holds the download midway, so the
        // signal comes while it runs.
        QVERIFY(process.wait_for_output("Writing firmware C2", run_limit_ms));
        const pid_t pid = pid_t(process.processId());
        ::kill(-pid, SIGINT);
        const bool told = process.wait_for_output("the write goes on", run_limit_ms);
        vunit({"fault", "clear"});
        QVERIFY(told);
        const CliProcess::Result result = process.finish(run_limit_ms);
        QCOMPARE(result.exit_code, 130);
        const QString err = QString::fromUtf8(result.err);
        QVERIFY2(err.contains("velanto-upgrade-cli: stopped by signal 2\n"
                              "The firmware was written to unit " +
                              serial_1 +
                              " but not verified. Verify it with:\n"
                              "  velanto-upgrade-cli verify --serial " +
                              serial_1 + "\n"),
                 qPrintable(err));
    }

    // The unit restarts after the write and takes longer than --wait to come back: the image
    // was written, and the run says so, with its own exit status and the command that
    // verifies the unit once it is back.
    void slow_return_is_written_not_verified() {
        make_unit(1, "C1", {}, 600000);
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "1"});
        QCOMPARE(result.exit_code, 7);
        check_json(result);
        QCOMPARE(result.of("written").size(), 1);
        QCOMPARE(result.of("error").front()["reason"].toString(), QString("unit_did_not_return"));
        const QJsonObject finished = result.events.last();
        QCOMPARE(finished["next_step"].toString(), QString("verify"));
        QCOMPARE(finished["verify_command"].toString(),
                 "velanto-upgrade-cli verify --serial " + serial_1);

        // Back (the return delay ended by hand), the record remembers the write unverified:
        // upgrade writes it again; in plain words this time, on a unit that is again slow.
        vunit({"replug"});
        QVERIFY(bench->wait_for_units(4, run_limit_ms));
        const CliProcess::Result plain = cli({"upgrade", "--wait", "1"});
        QCOMPARE(plain.exit_code, 7);
        QVERIFY2(plain.out.contains("needs the upgrade to C2 (its last write was not verified)"),
                 plain.out.constData());
        QVERIFY2(plain.err.contains(("velanto-upgrade-cli: unit " + serial_1 +
                                     " did not come back in bootloader mode within 1 s\n"
                                     "The firmware was written to unit " +
                                     serial_1 +
                                     " but not verified. Verify it with:\n"
                                     "  velanto-upgrade-cli verify --serial " +
                                     serial_1 + "\n")
                                        .toUtf8()),
                 plain.err.constData());
        vunit({"replug"});
        QVERIFY(bench->wait_for_units(4, run_limit_ms));
        const CliProcess::Result verified = cli({"verify", "--serial", serial_1, "--json"});
        QVERIFY2(verified.exit_code == 0, verified.out + verified.err);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }

    // Unplugged in the middle of the write: the unit is said to be lost, with the bootloader
    // steps and the command to run again; dfu-util's warning of the raw image's missing suffix
    // (printed for every write) is no part of what people read.
    void unit_lost_midway_names_the_bootloader_steps() {
        make_unit(1, "C1");
        vunit({"fault", "vanish", "--after-bytes", "100000"});
        const CliProcess::Result result = cli({"upgrade", "--json", "--wait", "60"});
        QCOMPARE(result.exit_code, 5);
        check_json(result);
        const QJsonObject error = result.of("error").front();
        QCOMPARE(error["reason"].toString(), QString("write_failed"));
        QCOMPARE(error["fault"].toString(), QString("unit_lost"));
        QVERIFY2(error["stderr"].toString().contains("DFU suffix"),
                 qPrintable(error["stderr"].toString()));
        const QJsonObject finished = result.events.last();
        QCOMPARE(finished["next_step"].toString(), QString("bootloader_then_upgrade"));
        QCOMPARE(finished["upgrade_command"].toString(),
                 "velanto-upgrade-cli upgrade --serial " + serial_1);

        QVERIFY(bench->wait_for_units(4, run_limit_ms));
        vunit({"fault", "vanish", "--after-bytes", "100000"});
        const CliProcess::Result plain = cli({"upgrade", "--wait", "60"});
        QCOMPARE(plain.exit_code, 5);
        const QString err = QString::fromUtf8(plain.err);
        QVERIFY2(!err.contains("suffix"), qPrintable(err));
        QVERIFY2(err.startsWith("velanto-upgrade-cli: unit " + serial_1 +
                                " was lost during the write, at "),
                 qPrintable(err));
        QVERIFY2(err.contains("Repeat the bootloader steps:\n  1. Disconnect power cable\n"),
                 qPrintable(err));
        QVERIFY2(err.endsWith("  4. Connect USB cable\nthen run the upgrade again:\n"
                              "  velanto-upgrade-cli upgrade --serial " +
                              serial_1 + "\n"),
                 qPrintable(err));
    }

    // Every serial that list shows can be named, in any case: a bench's made-up serial as
    // well as the hexadecimal one of a real unit.
    void listed_serial_is_chosen_in_any_case_data() {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("named");
        QTest::newRow("hexadecimal, lower case") << serial_1 << serial_1.toLower();
        QTest::newRow("letters of a bench") << "BENCH0001"
                                            << "BENCH0001";
        QTest::newRow("letters of a bench, lower case") << "BENCH0001"
                                                        << "bench0001";
    }

    void listed_serial_is_chosen_in_any_case() {
        QFETCH(QString, listed);
        QFETCH(QString, named);
        make_unit(1, "C1", {"--serial", listed});
        make_unit(2, "C1", {"--serial", serial_2});
        const CliProcess::Result shown = cli({"list", "--json"});
        QCOMPARE(shown.of("unit_listed").front()["serial"].toString(), listed);
        const CliProcess::Result result =
            cli({"upgrade", "--serial", named, "--json", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        check_json(result);
        QCOMPARE(result.of("unit_found").front()["serial"].toString(), listed);
        QCOMPARE(result.events.last()["serial"].toString(), listed);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        QCOMPARE(flash_of(2, 2048), image_of(3, "C1").left(2048));
    }

    // A unit with a blank OTP block that runs firmware: named for what it is, never "N/A".
    void unit_without_product_information_is_named() {
        make_unit(1, "blank OTP");
        const CliProcess::Result result = cli({"upgrade"});
        QCOMPARE(result.exit_code, 3);
        QVERIFY2(result.out.contains("Unit without product information, firmware C1: cannot be "
                                     "upgraded here: blank OTP block\n"),
                 result.out.constData());
        QVERIFY(!result.out.contains("N/A"));
        const CliProcess::Result listed = cli({"list"});
        QVERIFY2(!listed.out.contains("N/A") && listed.out.contains("C1"), listed.out.constData());
    }

    // The service record as the memory of a unit: a unit that reports the image's revision,
    // whose last attempt wrote it without a verification, needs the upgrade; upgrade writes it
    // at once, without a comparison that would fail first. A verified attempt after it clears
    // that.
    void record_remembers_an_unverified_write_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("interrupted") << int(upgrade::Outcome::interrupted) << false << true;
        QTest::newRow("write failed") << int(upgrade::Outcome::write_failed) << false << true;
        QTest::newRow("stopped after the write") << int(upgrade::Outcome::stopped) << true << true;
        QTest::newRow("did not return") << int(upgrade::Outcome::did_not_return) << true << true;
        QTest::newRow("read back other bytes") << int(upgrade::Outcome::differs) << true << true;
        QTest::newRow("stopped before the write")
            << int(upgrade::Outcome::stopped) << false << false;
        QTest::newRow("verified") << int(upgrade::Outcome::verified) << true << false;
    }

    void record_remembers_an_unverified_write() {
        QFETCH(int, outcome);
        QFETCH(bool, written);
        QFETCH(bool, remembered);
        // Half written: the image's revision in its information block, other bytes further on.
        make_unit(1, "C2 changed");
        {
            // The record file as the program finds it: the same path, a real SQLite file.
            record::Store store;
            const QString path = runtime->path() + "/data/velanto-upgrade/service-record.sqlite";
            QVERIFY(store.open(path).writable());
            upgrade::Attempt attempt = record_samples::verified_attempt(
                serial_1.toLower(), QDateTime::currentDateTimeUtc().addSecs(-600));
            attempt.outcome = upgrade::Outcome(outcome);
            if (!written) {
                attempt.write.reset();
            }
            QVERIFY(store.begin(attempt, record_samples::bench_context("bench-1")));
            QVERIFY(store.finish(attempt));
        }
        const CliProcess::Result listed = cli({"list", "--json"});
        const QJsonObject unit = listed.of("unit_listed").front();
        QCOMPARE(unit["verdict"].toString(), QString(remembered ? "needs_upgrade" : "current"));
        QCOMPARE(unit["last_write_unverified"].toBool(), remembered);
        const CliProcess::Result info = cli({"info", "--json"});
        QCOMPARE(info.of("unit_info").front()["verdict"].toString(), unit["verdict"].toString());

        const CliProcess::Result result = cli({"upgrade", "--wait", "60"});
        QVERIFY2(result.exit_code == 0, result.out + result.err);
        QCOMPARE(result.out.contains("Verification failed"), !remembered);
        QCOMPARE(result.out.count("Writing firmware C2"), 1);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
        const CliProcess::Result after = cli({"list", "--json"});
        QCOMPARE(after.of("unit_listed").front()["verdict"].toString(), QString("current"));
    }

    // The reader of the program's output goes away in the middle of a download (| head,
    // ended): the program carries on, without output, to the verified end.
    void closed_output_pipe_during_download_stops_nothing() {
        make_unit(1, "C1", {"--poll-ms", "10"});
        // A FIFO of the test's own: QProcess would go on reading a channel told to close.
        const QByteArray fifo = QFile::encodeName(runtime->filePath("output-pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int output = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(output >= 0);
        CliProcess process(bench->unit_dir(), runtime->path());
        process.setStandardOutputFile(QFile::decodeName(fifo));
        process.start_cli({"upgrade", "--json", "--wait", "60"});
        QByteArray printed;
        QElapsedTimer clock;
        clock.start();
        while (!printed.contains("\"phase\":\"writing\"") && clock.elapsed() < run_limit_ms) {
            pollfd readable{output, POLLIN, 0};
            ::poll(&readable, 1, 200);
            char buffer[4096];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            printed.append(buffer, int(std::max<ssize_t>(n, 0)));
        }
        ::close(output);
        QVERIFY2(printed.contains("\"phase\":\"writing\""), printed.constData());

        const CliProcess::Result result = process.finish(run_limit_ms);
        QCOMPARE(result.exit_code, 0);
        QCOMPARE(flash_of(1, program_image().size()), program_image());
    }
};

QTEST_GUILESS_MAIN(TestCliVunit)
#include "test_cli_vunit.moc"
