// What the bundled dfu-util reports while it works, as the program reads it: the progress of a
// transfer on standard output, and on standard error the warning that it may not open the unit.

#include "access_warning.h"
#include "progress_parser.h"
#include "vunit_bench.h"
#include "write_outcome.h"

#include <QtTest>

namespace {

constexpr int image_size = 200000;

QStringList download_arguments(const VunitBench& bench) {
    return {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D", bench.file("download.bin")};
}

QStringList flash_upload_arguments(const VunitBench& bench) {
    QFile::remove(bench.file("upload.bin"));
    return {"-d", "0483",
            "-a", "0",
            "-s", "0x08000000:" + QString::number(image_size),
            "-U", bench.file("upload.bin")};
}

QStringList otp_upload_arguments(const VunitBench& bench) {
    QFile::remove(bench.file("otp.bin"));
    return {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", bench.file("otp.bin")};
}

enum class Run { listing, download, flash_upload, otp_upload };

QStringList arguments_of(Run run, const VunitBench& bench) {
    switch (run) {
    case Run::listing:
        return {"-d", "0483", "-l"};
    case Run::download:
        return download_arguments(bench);
    case Run::flash_upload:
        return flash_upload_arguments(bench);
    case Run::otp_upload:
        return otp_upload_arguments(bench);
    }
    return {};
}

std::vector<DFU::TransferProgress> progress_of(const QString& output) {
    DFU::ProgressParser parser;
    return parser.feed(output.toUtf8());
}

} // namespace

Q_DECLARE_METATYPE(Run)
Q_DECLARE_METATYPE(DFU::WriteVerdict)

class TestVunitDfuUtilReports : public QObject {
    Q_OBJECT

private:
    // A unit holding the first image; the second, different one ready for a download.
    void make_unit(VunitBench& bench) {
        QVERIFY(bench.write_file("image.bin", pattern_image(image_size, 1)));
        QVERIFY(bench.write_file("download.bin", pattern_image(image_size, 2)));
        const auto made = bench.vunit({"make", "--firmware", bench.file("image.bin"), "--otp-type",
                                       "3", "--return-delay-ms", "300"});
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
    }

    // A good run's exit code. The unit resets at the leave as ST's bootloader does, so a
    // download that wrote the whole image still ends with 74, after the success line.
    static int exit_code_of(Run run) { return run == Run::download ? 74 : 0; }

    void add_runs() {
        QTest::addColumn<Run>("run");
        QTest::addColumn<int>("denied_exit_code");
        QTest::newRow("listing") << Run::listing << 0;
        QTest::newRow("download") << Run::download << 74;
        QTest::newRow("upload of the flash") << Run::flash_upload << 74;
        QTest::newRow("upload of the OTP block") << Run::otp_upload << 74;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
    }

    // A user without the udev rule: dfu-util warns in its own words, lists nothing and
    // transfers nothing; a listing still ends with exit code 0.
    void access_denied_on_open_data() { add_runs(); }

    void access_denied_on_open() {
        QFETCH(Run, run);
        QFETCH(int, denied_exit_code);
        VunitBench bench;
        make_unit(bench);
        QCOMPARE(bench.vunit({"fault", "access-denied"}).exit_code, 0);

        const VunitBench::Run denied = bench.dfu_util_apart(arguments_of(run, bench));
        QVERIFY2(DFU::is_access_warning(denied.error), qPrintable(denied.error));
        QVERIFY2(denied.error.contains("Cannot open DFU device 0483:df11 found on devnum "),
                 qPrintable(denied.error));
        QCOMPARE(denied.exit_code, denied_exit_code);
        QVERIFY(!denied.output.contains("Found DFU"));
        QVERIFY(progress_of(denied.output).empty());
        QCOMPARE(bench.dump_flash(image_size), pattern_image(image_size, 1));
    }

    // The same runs with access: no warning recognised, also where dfu-util warns of
    // something else (a download of a raw image lacks a DFU suffix).
    void access_granted_data() { add_runs(); }

    void access_granted() {
        QFETCH(Run, run);
        VunitBench bench;
        make_unit(bench);

        const VunitBench::Run granted = bench.dfu_util_apart(arguments_of(run, bench));
        QCOMPARE(granted.exit_code, exit_code_of(run));
        QVERIFY2(!DFU::is_access_warning(granted.error), qPrintable(granted.error));
        if (run == Run::download) {
            QVERIFY(granted.error.contains("Invalid DFU suffix signature"));
            QVERIFY(granted.output.contains("File downloaded successfully"));
        }
    }

    // Installing the rule and reconnecting: the next listing shows the unit.
    void access_denied_once() {
        VunitBench bench;
        make_unit(bench);
        QCOMPARE(bench.vunit({"fault", "access-denied", "--times", "1"}).exit_code, 0);

        const VunitBench::Run denied = bench.dfu_util_apart({"-d", "0483", "-l"});
        QVERIFY(DFU::is_access_warning(denied.error));
        const VunitBench::Run listed = bench.dfu_util_apart({"-d", "0483", "-l"});
        QVERIFY(!DFU::is_access_warning(listed.error));
        QCOMPARE(listed.output.count("Found DFU: [0483:df11]"), 4);
    }

    // The judgment of real downloads: each way the unit may take the leave request after the
    // whole image counts as written; a block stalled midway, or the unit gone, as failed.
    void judgment_of_downloads_data() {
        using V = DFU::WriteVerdict;
        QTest::addColumn<QStringList>("unit");  // velanto-vunit make options
        QTest::addColumn<QStringList>("fault"); // velanto-vunit arguments, or none
        QTest::addColumn<V>("verdict");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("leave answered")
            << QStringList{"--leave", "answers"} << QStringList{} << V::written << 0;
        QTest::newRow("reset before the status")
            << QStringList{"--leave", "reset-before-status"} << QStringList{}
            << V::written_leave_unconfirmed << 74;
        QTest::newRow("reset before the acknowledgement")
            << QStringList{"--leave", "reset-before-ack"} << QStringList{}
            << V::written_leave_unconfirmed << 74;
        QTest::newRow("block stalled midway")
            << QStringList{} << QStringList{"fault", "stall-download", "--after-bytes", "100000"}
            << V::failed << 74;
        QTest::newRow("unit gone midway")
            << QStringList{} << QStringList{"fault", "vanish", "--after-bytes", "100000"}
            << V::failed << 74;
    }

    void judgment_of_downloads() {
        QFETCH(QStringList, unit);
        QFETCH(QStringList, fault);
        QFETCH(DFU::WriteVerdict, verdict);
        QFETCH(int, exit_code);
        VunitBench bench;
        QVERIFY(bench.write_file("image.bin", pattern_image(image_size, 1)));
        QVERIFY(bench.write_file("download.bin", pattern_image(image_size, 2)));
        const auto made = bench.vunit(QStringList{"make", "--firmware", bench.file("image.bin"),
                                                  "--otp-type", "3", "--return-delay-ms", "0"} +
                                      unit);
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
        if (!fault.isEmpty()) {
            QCOMPARE(bench.vunit(fault).exit_code, 0);
        }

        const VunitBench::Run done = bench.dfu_util_apart(download_arguments(bench));
        DFU::CommandResult result;
        result.exit_code = done.exit_code;
        result.output = done.output;
        result.error = done.error;
        const DFU::WriteOutcome outcome = DFU::judge_write(result);
        QVERIFY2(outcome.verdict == verdict, qPrintable(QString(outcome) + "\n" + done.error));
        QCOMPARE(outcome.exit_code, exit_code);
        if (outcome.written()) {
            QCOMPARE(outcome.reached, (DFU::TransferProgress{DFU::TransferPhase::writing, 100}));
        } else {
            QCOMPARE(outcome.reached.phase, DFU::TransferPhase::writing);
            QVERIFY2(outcome.reached.percent > 0 && outcome.reached.percent < 100,
                     qPrintable(QString(outcome)));
        }
        // The flash proves it: the whole image, or not.
        QVERIFY(bench.wait_for_units(4, 10000));
        QCOMPARE(bench.dump_flash(image_size) == pattern_image(image_size, 2), outcome.written());
    }

    // The progress of real transfers: each phase rises to 100, erasing before writing.
    void progress_of_transfers_data() {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QList<int>>("phases"); // in order
        QTest::newRow("download") << Run::download
                                  << QList<int>{int(DFU::TransferPhase::erasing),
                                                int(DFU::TransferPhase::writing)};
        QTest::newRow("upload of the flash")
            << Run::flash_upload << QList<int>{int(DFU::TransferPhase::reading)};
        QTest::newRow("upload of the OTP block")
            << Run::otp_upload << QList<int>{int(DFU::TransferPhase::reading)};
        QTest::newRow("listing") << Run::listing << QList<int>{};
    }

    void progress_of_transfers() {
        QFETCH(Run, run);
        QFETCH(QList<int>, phases);
        VunitBench bench;
        make_unit(bench);

        const VunitBench::Run done = bench.dfu_util_apart(arguments_of(run, bench));
        QCOMPARE(done.exit_code, exit_code_of(run));
        const std::vector<DFU::TransferProgress> updates = progress_of(done.output);

        QList<int> seen;
        int last_percent = 0;
        for (const DFU::TransferProgress& update : updates) {
            if (seen.isEmpty() || seen.last() != int(update.phase)) {
                if (!seen.isEmpty())
                    QCOMPARE(last_percent, 100); // the phase before ended complete
                seen << int(update.phase);
                QCOMPARE(update.percent, 0);
            } else {
                QVERIFY(update.percent >= last_percent);
            }
            last_percent = update.percent;
        }
        QCOMPARE(seen, phases);
        if (!phases.isEmpty())
            QCOMPARE(last_percent, 100);
    }
};

QTEST_GUILESS_MAIN(TestVunitDfuUtilReports)
#include "test_vunit_dfu_util_reports.moc"
