// The simulator's answers, read through the program's own device layer: the command lines
// of simulator mode, the listing parser, the device read and the firmware transfer.

#include "command.h"
#include "device_info.h"
#include "files.h"
#include "log_capture.h"
#include "product.h"
#include "product_table.h"
#include "scan.h"
#include "simulator.h"
#include "transfer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The unit that every one-unit row expects. The second serial appears only in the two-units row,
// where this one must come first because the serial lists are compared in order.
const QString serial_1 = "206D32A3524E";
const QString serial_2 = "3377385B3233";

// SIMULATOR_IMAGES comes from the build and is also what initTestCase hands to the simulator, so
// the image a test downloads and the simulator's own images share one directory.
QString image(const QString& name) {
    return QString(SIMULATOR_IMAGES) + "/" + name;
}

} // namespace

// Each data row builds its own simulated unit with set_up, then goes through DFU calls in the
// program's order: scan, take the listed unit, read or download. The settings travel in
// environment variables, which belong to the whole process, so a row that skipped set_up would see
// the previous row's unit.
class TestSimulatorWithParsers : public QObject {
    Q_OBJECT

private:
    // Owns the directory of the simulated unit's state. It has to live until the last command of a
    // test, since a QTemporaryDir deletes its contents when it is destroyed.
    std::unique_ptr<QTemporaryDir> tmp_;
    // The device layer logs every step; only the test's own verdicts matter here.
    std::unique_ptr<LogCapture> log_;

    // A fresh simulated unit in the given configuration, through the program's own call.
    bool set_up(const QString& config) {
        // The new directory is made before the old one is destroyed, so a row starts with nothing
        // left from the row before.
        tmp_ = std::make_unique<QTemporaryDir>();
        // Must be set before the setup call below, which would otherwise still be pointed at the
        // directory just deleted. The "state" entry itself does not exist yet.
        qputenv("VELANTO_SIM_DIR", tmp_->filePath("state").toLocal8Bit());
        return simulator::sim_setup_prepared_config(config) == 0;
    }

private slots:
    // Runs once, before any row. The two variables are unset so that values inherited from the
    // caller's shell cannot change the results.
    void initTestCase() {
        QVERIFY(Files::external_dir.isValid());
        qputenv("VELANTO_SIM_IMAGES", SIMULATOR_IMAGES);
        qputenv("VELANTO_SIM_RETURN_DELAY_MS", "0");
        qunsetenv("VELANTO_SIM_FAST");
        qunsetenv("VELANTO_SIM_CALL_LOG");
        simulator::setup_for_simulated_dfu_util(simulator::fast_progress);
    }
    // Installed per test: QTest puts its own handler in place when it starts.
    void init() { log_ = std::make_unique<LogCapture>(); }
    // QTest calls this after each data row, also after a failed one, so a capture never reaches
    // into the next row.
    void cleanup() { log_.reset(); }

    // The configuration list names each unit's product as the window does.
    void configurationListUsesTheProductTablesNames() {
        QProcess help;
        help.start(DFU::commands[DFU::list].program, {"--help"});
        QVERIFY(help.waitForFinished(20000));
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        // Everything after the first occurrence of the heading. Without the heading the section is
        // empty, which the next check catches.
        const QString list = text.section("Prepared configurations", 1);
        QVERIFY(!list.isEmpty());
        // Captures the word before "unit" or "units" on each line indented by two spaces. The
        // optional "two " is needed for a line such as "  two-units  two X units": it yields X,
        // and without that group the line would not match at all.
        const QRegularExpression unit(R"(^  \S+ +(?:two )?(\S+) units?\b)",
                                      QRegularExpression::MultilineOption);
        int named = 0;
        for (auto it = unit.globalMatch(list); it.hasNext(); ++named) {
            const QString product = it.next().captured(1);
            bool in_table = false;
            for (const Device::Product& row : Device::products) {
                in_table = in_table || row.name == product;
            }
            QVERIFY2(in_table, qPrintable(product));
        }
        // A lower bound, because a changed help layout that matched no line would otherwise pass
        // with the loop never entered.
        QVERIFY(named >= 10);
    }

    void listingAndDeviceInformation_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("parser_status");
        QTest::addColumn<QStringList>("serials");
        // Any value but 0 ends the row early, so the columns after it are then only fillers.
        QTest::addColumn<int>("read_code"); // -1: the program would not read
        QTest::addColumn<bool>("otp_blank");
        QTest::addColumn<int>("otp_type");
        QTest::addColumn<int>("fw_type");           // of the uploaded information block
        QTest::addColumn<QString>("fw_revision");   // null: no valid block
        QTest::addColumn<QString>("info_revision"); // what the program takes from it
        using P = DfuUtilParser;
        const QStringList one{serial_1};
        // Null, not merely empty: the test tells the two apart.
        const QString none;
        QTest::newRow("upgrade") << "upgrade" << int(P::one_dfu_device) << one << 0 << false
                                 << int(Device::MORV) << int(Device::MORV) << "C1"
                                 << "C1";
        QTest::newRow("current") << "current" << int(P::one_dfu_device) << one << 0 << false
                                 << int(Device::MORV) << int(Device::MORV) << "C2"
                                 << "C2";
        QTest::newRow("differs") << "differs" << int(P::one_dfu_device) << one << 0 << false
                                 << int(Device::MORV) << int(Device::MORV) << "C2"
                                 << "C2";
        QTest::newRow("other-product") << "other-product" << int(P::one_dfu_device) << one << 0
                                       << false << int(Device::NESK) << int(Device::NESK) << "C2"
                                       << "C2";
        // A blank block names no product, so the firmware of a real one is a mismatch.
        QTest::newRow("blank-otp") << "blank-otp" << int(P::one_dfu_device) << one << 0 << true
                                   << int(Device::invalid) << int(Device::MORV) << "C1" << none;
        QTest::newRow("blank-unit") << "blank-unit" << int(P::one_dfu_device) << one << 0 << true
                                    << int(Device::invalid) << int(Device::invalid) << none << none;
        // The OTP block still names the product, but the flash holds no valid information block,
        // so there is no revision on either side.
        QTest::newRow("erased-flash")
            << "erased-flash" << int(P::one_dfu_device) << one << 0 << false << int(Device::MORV)
            << int(Device::invalid) << none << none;
        // The block is valid and says C2, but its type is NESK while the OTP says MORV, so the
        // program takes no revision from it.
        QTest::newRow("foreign-firmware")
            << "foreign-firmware" << int(P::one_dfu_device) << one << 0 << false
            << int(Device::MORV) << int(Device::NESK) << "C2" << none;
        QTest::newRow("no-unit") << "no-unit" << int(P::no_dfu_device) << QStringList() << -1
                                 << false << 0 << 0 << none << none;
        QTest::newRow("two-units")
            << "two-units" << int(P::multiple_dfu_devices) << QStringList{serial_1, serial_2} << -1
            << false << 0 << 0 << none << none;
        // The parser rejects this listing, yet the scan still reports the serial; only its status
        // of 1 keeps the program from reading.
        QTest::newRow("three-lines") << "three-lines" << int(P::invalid_dfu_device) << one << -1
                                     << false << 0 << 0 << none << none;
        // A serial that is not hexadecimal stops the parser: nothing is listed.
        QTest::newRow("unknown-serial") << "unknown-serial" << int(P::no_dfu_device)
                                        << QStringList() << -1 << false << 0 << 0 << none << none;
        QTest::newRow("otp-read-fails") << "otp-read-fails" << int(P::one_dfu_device) << one << 74
                                        << false << 0 << 0 << none << none;
        QTest::newRow("download-fails") << "download-fails" << int(P::one_dfu_device) << one << 0
                                        << false << int(Device::MORV) << int(Device::MORV) << "C1"
                                        << "C1";
    }

    void listingAndDeviceInformation() {
        QFETCH(QString, config);
        QFETCH(int, parser_status);
        QFETCH(QStringList, serials);
        QFETCH(int, read_code);
        QFETCH(bool, otp_blank);
        QFETCH(int, otp_type);
        QFETCH(int, fw_type);
        QFETCH(QString, fw_revision);
        QFETCH(QString, info_revision);
        QVERIFY(set_up(config));

        const DFU::CommandResult listed = DFU::run_command(DFU::list);
        QCOMPARE(listed.exit_code, 0);
        QCOMPARE(int(DfuUtilParser(listed.output).status), parser_status);
        const DFU::ScanResult scan = DFU::make_scan();
        QStringList scanned;
        for (const DFU::DeviceItem& item : scan.devices) {
            scanned << item.serial;
        }
        QCOMPARE(scanned, serials);
        QCOMPARE(scan.status, read_code < 0 ? 1 : 0);
        // Has to come before front() below: in the no-unit row the device list is empty.
        if (read_code < 0) {
            return;
        }

        DFU::DeviceItem item = scan.devices.front();
        DFU::DeviceInfo info;
        const DFU::CommandResult read = DFU::read_device_info(item, &info);
        QCOMPARE(read.exit_code, read_code);
        if (read_code != 0) {
            QVERIFY(!info.valid);
            QVERIFY(!read.output.isEmpty());
            return;
        }
        QVERIFY(info.valid);
        QCOMPARE(info.OTP_info.blank, otp_blank);
        QCOMPARE(int(info.device_type), otp_type);
        QCOMPARE(info.FW_revision, info_revision);
        // QString compares null and empty as equal, so the check above alone would let an empty
        // revision pass for a missing one.
        QCOMPARE(info.FW_revision.isNull(), info_revision.isNull());

        // The uploaded block itself, before the program's product check.
        const Device::FW_Info block = Device::make_FW_Info(
            Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, serial_1));
        // Reads the file that read_device_info left for this unit, so it must follow that call. In
        // the foreign-firmware row the block is valid with C2 although info.FW_revision is null.
        QCOMPARE(block.valid, !fw_revision.isNull());
        QCOMPARE(int(block.product.type), fw_type);
        QCOMPARE(block.revision, fw_revision);
    }

    // The program downloads the raw image with ":leave" and verifies by reading as many
    // bytes back; the unit comes back at once here.
    void downloadThenVerify_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("download_code");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("revision_after");
        QTest::newRow("upgrade") << "upgrade" << true << 0 << true << "C2";
        QTest::newRow("current, no download") << "current" << false << 0 << true << "C2";
        // The revision is already C2 but the bytes differ, so only the comparison, not the
        // revision, reveals it.
        QTest::newRow("differs, no download") << "differs" << false << 0 << false << "C2";
        QTest::newRow("differs, repaired") << "differs" << true << 0 << true << "C2";
        QTest::newRow("erased-flash") << "erased-flash" << true << 0 << true << "C2";
        // The failed download leaves the unit on C1, so the comparison with the C2 image fails
        // too.
        QTest::newRow("download-fails") << "download-fails" << true << 74 << false << "C1";
    }

    void downloadThenVerify() {
        QFETCH(QString, config);
        QFETCH(bool, download);
        QFETCH(int, download_code);
        QFETCH(bool, matches);
        QFETCH(QString, revision_after);
        QVERIFY(set_up(config));
        const QString desired = image("firmware-C2.bin");

        const DFU::ScanResult listed = DFU::make_scan();
        QCOMPARE(listed.status, 0);
        const DFU::DeviceItem unit = listed.devices.front();
        // Rows without a download leave download_code unchecked and compare what the unit held
        // from the start.
        if (download) {
            QCOMPARE(DFU::download_FW_to_device(unit, desired), download_code);
        }
        const QString uploaded = Files::working_path(Files::uploaded_FW_fileName_bin);
        QCOMPARE(DFU::upload_and_compare_FW_bin(unit, desired, uploaded), matches);

        // Scans afresh, as the program would after a download, and reads the revision from the
        // unit rather than from the image.
        const DFU::ScanResult scan = DFU::make_scan();
        QCOMPARE(scan.status, 0);
        DFU::DeviceItem item = scan.devices.front();
        DFU::DeviceInfo info;
        QCOMPARE(DFU::read_device_info(item, &info).exit_code, 0);
        QCOMPARE(info.FW_revision, revision_after);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSimulatorWithParsers)
#include "test_simulator_with_parsers.moc"
