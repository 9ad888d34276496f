// The program's own dfu layer, running the bundled dfu-util against the virtual unit: what the
// worker thread sees of a unit, read by the same functions it calls.

#include "command.h"
#include "device_info.h"
#include "files.h"
#include "firmware_image.h"
#include "scan.h"
#include "transfer.h"
#include "transfer_outcome.h"
#include "vunit_bench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

namespace {

const QString serial_1 = "206D32A3524E";
// Unit 1 hangs on port 1 of the root hub; every transfer names it.
const DFU::DeviceItem unit_1{serial_1, "1-1"};
const QString serial_2 = "3A7F21B04C19";
constexpr int return_delay_ms = 300;
constexpr int return_limit_ms = return_delay_ms + 10000;

// Makes the program's commands reach the bench's unit: the bundled tool from its own
// directory, the virtual libusb ahead of the tool's $ORIGIN run path. Child processes
// inherit the environment, which is why it is set in this process.
void point_program_at(const VunitBench& bench) {
    DFU::Command::path = qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR");
    qputenv("LD_LIBRARY_PATH", VunitBench::tools_dir().toLocal8Bit());
    qputenv("VELANTO_VUNIT_DIR", bench.unit_dir().toLocal8Bit());
}

ImageGen::FirmwareOptions firmware(quint8 type, const QString& revision) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.revision = revision;
    return options;
}

ImageGen::OtpOptions otp_of_type(quint8 type) {
    ImageGen::OtpOptions options;
    options.type = type;
    options.payload = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    return options;
}

ImageGen::OtpOptions blank_otp() {
    ImageGen::OtpOptions options;
    options.blank = true;
    return options;
}

// Polls the program's own scan until it finds one usable unit, or gives up.
bool wait_for_one_unit(int limit_ms) {
    QElapsedTimer timer;
    timer.start();
    while (DFU::make_scan().status != 0) {
        if (timer.elapsed() > limit_ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

std::vector<QString> serials_of(const DFU::ScanResult& scan) {
    std::vector<QString> serials;
    for (const DFU::DeviceItem& item : scan.devices)
        serials.push_back(item.serial);
    return serials;
}

} // namespace

Q_DECLARE_METATYPE(ImageGen::OtpOptions)
Q_DECLARE_METATYPE(ImageGen::FirmwareOptions)
Q_DECLARE_METATYPE(std::vector<QString>)
Q_DECLARE_METATYPE(DFU::DeviceItem)

class TestVunitProgramDfu : public QObject {
    Q_OBJECT

private:
    // A unit made from generated images, in bootloader mode, with a short return delay.
    void make_unit(VunitBench& bench, const QByteArray& image, const QByteArray& otp,
                   const QStringList& extra = {}) {
        QVERIFY(bench.write_file("made_image.bin", image));
        QVERIFY(bench.write_file("made_otp.bin", otp));
        const auto made =
            bench.vunit(QStringList{"make", "--firmware", bench.file("made_image.bin"), "--otp",
                                    bench.file("made_otp.bin"), "--return-delay-ms",
                                    QString::number(return_delay_ms)} +
                        extra);
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
        point_program_at(bench);
    }

    void make_standard_unit(VunitBench& bench, const QByteArray& image) {
        make_unit(bench, image, ImageGen::otp_block(otp_of_type(3)));
    }

    // The program's desired image (revision C2) in the bench directory; its path.
    QString desired_image(VunitBench& bench) {
        const QByteArray image = ImageGen::firmware_image();
        return bench.write_file("desired.bin", image) ? bench.file("desired.bin") : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        const QString tool = qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/dfu-util";
        QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool + " is not executable"));
        QVERIFY(Files::external_dir.isValid());
    }

    void scan_classifies_the_bus_data() {
        QTest::addColumn<QList<QStringList>>("changes"); // velanto-vunit runs after the make
        QTest::addColumn<int>("parser_status");
        QTest::addColumn<std::vector<QString>>("serials");

        QTest::newRow("one unit") << QList<QStringList>{} << int(DfuUtilParser::one_dfu_device)
                                  << std::vector<QString>{serial_1};
        QTest::newRow("two units") << QList<QStringList>{{"make", "--unit", "2", "--otp-type", "3"}}
                                   << int(DfuUtilParser::multiple_dfu_devices)
                                   << std::vector<QString>{serial_1, serial_2}; // in port order
        QTest::newRow("three alternates")
            << QList<QStringList>{{"make", "--otp-type", "3", "--alts", "3"}}
            << int(DfuUtilParser::invalid_dfu_device) << std::vector<QString>{serial_1};
        QTest::newRow("serial cannot be read")
            << QList<QStringList>{{"fault", "no-serial"}} << int(DfuUtilParser::no_dfu_device)
            << std::vector<QString>{};
        QTest::newRow("unit unplugged")
            << QList<QStringList>{{"detach"}} << int(DfuUtilParser::no_dfu_device)
            << std::vector<QString>{};
    }

    void scan_classifies_the_bus() {
        QFETCH(QList<QStringList>, changes);
        QFETCH(int, parser_status);
        QFETCH(std::vector<QString>, serials);
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        for (const QStringList& change : changes) {
            const auto done = bench.vunit(change);
            QVERIFY2(done.exit_code == 0, qPrintable(done.output));
        }

        const DFU::CommandResult listed = DFU::run_command(DFU::list);
        QCOMPARE(listed.exit_code, 0);
        const DfuUtilParser parser(listed.output);
        QCOMPARE(int(parser.status), parser_status);

        const DFU::ScanResult scan = DFU::make_scan();
        QCOMPARE(scan.status, parser_status == DfuUtilParser::one_dfu_device ? 0 : 1);
        QCOMPARE(serials_of(scan), serials);
    }

    void swap_keeps_the_port_and_changes_the_serial() {
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        QCOMPARE(bench.vunit({"swap", "--otp-type", "43", "--serial", "5E43A1C0D9F2"}).exit_code,
                 0);
        const DFU::ScanResult scan = DFU::make_scan();
        QCOMPARE(scan.status, 0);
        QCOMPARE(scan.devices.front(), (DFU::DeviceItem{"5E43A1C0D9F2", "1-1"}));
        // A swap to the same serial would be no swap at all.
        QVERIFY(bench.vunit({"swap", "--otp-type", "3", "--serial", "5E43A1C0D9F2"}).exit_code !=
                0);
        // Away for the delay, then there.
        QCOMPARE(bench.vunit({"swap", "--otp-type", "3", "--after-ms", "400"}).exit_code, 0);
        QCOMPARE(DFU::make_scan().issue, DFU::ListingIssue::no_unit);
        QVERIFY(wait_for_one_unit(5000));
    }

    // The unit in the port was swapped for another: whatever names the first one reads and
    // writes nothing of the second, which dfu-util tells by its serial.
    void transfers_refuse_a_swapped_unit_data() {
        QTest::addColumn<DFU::DeviceItem>("named");
        QTest::newRow("serial and path") << unit_1;
        QTest::newRow("serial alone") << DFU::DeviceItem{serial_1, ""};
    }

    void transfers_refuse_a_swapped_unit() {
        QFETCH(DFU::DeviceItem, named);
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        const QByteArray other_flash = pattern_image(300000, 43);
        QVERIFY(bench.write_file("other.bin", other_flash));
        const auto swapped =
            bench.vunit({"swap", "--firmware", bench.file("other.bin"), "--otp-type", "43"});
        QVERIFY2(swapped.exit_code == 0, qPrintable(swapped.output));
        const QString desired = desired_image(bench);

        DFU::DeviceInfo info;
        QVERIFY(DFU::read_device_info(named, &info).exit_code != 0);
        QVERIFY(!info.valid);
        QVERIFY(DFU::download_FW_to_device(named, desired) != 0);
        QVERIFY(!DFU::upload_and_compare_FW_bin(named, desired,
                                                Files::working_path("uploaded_firmware.bin")));
        QCOMPARE(bench.dump_flash(other_flash.size()), other_flash);
    }

    void reads_what_the_unit_was_made_with_data() {
        QTest::addColumn<ImageGen::OtpOptions>("otp");
        QTest::addColumn<ImageGen::FirmwareOptions>("image");
        QTest::addColumn<bool>("firmware_accepted");

        QTest::newRow("type 3 running C1") << otp_of_type(3) << firmware(3, "C1") << true;
        ImageGen::FirmwareOptions late_block = firmware(3, "B7");
        // The end marker at 1948, the last offset the decoder accepts.
        late_block.block_offset = 1948 + 4 - ImageGen::info_block({}).size();
        QTest::newRow("block at the end of the part read") << otp_of_type(3) << late_block << true;
        QTest::newRow("another product's unit") << otp_of_type(43) << firmware(3, "C1") << false;
        QTest::newRow("blank OTP") << blank_otp() << firmware(3, "C1") << false;
        ImageGen::FirmwareOptions other_reserved = firmware(3, "C1");
        other_reserved.info.reserved = {0x00, 0xFF, 0xFF};
        QTest::newRow("firmware with other reserved bytes")
            << otp_of_type(3) << other_reserved << false;
    }

    void reads_what_the_unit_was_made_with() {
        QFETCH(ImageGen::OtpOptions, otp);
        QFETCH(ImageGen::FirmwareOptions, image);
        QFETCH(bool, firmware_accepted);
        VunitBench bench;
        make_unit(bench, ImageGen::firmware_image(image), ImageGen::otp_block(otp));

        DFU::DeviceItem item{serial_1};
        DFU::DeviceInfo info;
        const DFU::CommandResult read = DFU::read_device_info(item, &info);
        QCOMPARE(read.exit_code, 0);
        QVERIFY(info.valid);

        // The OTP block, decoded from the file that dfu-util wrote.
        QCOMPARE(info.OTP_info.blank, otp.blank);
        QCOMPARE(int(info.device_type), otp.blank ? 0 : int(otp.type));
        if (!otp.blank) {
            QVERIFY(info.OTP_info.valid);
            QCOMPARE(int(info.OTP_info.product.type), int(otp.type));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(info.OTP_info.payload), 8),
                     QByteArray(reinterpret_cast<const char*>(otp.payload.data()), 8));
        }

        // The information block, decoded from the first 2048 bytes of flash.
        const Device::FW_Info on_unit = DFU::read_FW_Info(item);
        QVERIFY(on_unit.valid);
        QCOMPARE(int(on_unit.product.type), int(image.info.type));
        QCOMPARE(on_unit.product.reserved[0], image.info.reserved[0]);
        QCOMPARE(on_unit.name, image.info.name);
        QCOMPARE(on_unit.revision, image.info.revision);
        QCOMPARE(on_unit.details, image.info.details);

        if (firmware_accepted) {
            QVERIFY(info.FW_info.valid);
            QCOMPARE(info.FW_revision, image.info.revision);
            QVERIFY(!read.output.contains("FW assumed invalid"));
        } else {
            QVERIFY(!info.FW_info.valid);
            QVERIFY(info.FW_revision.isNull()); // left as it was
            QVERIFY2(read.output.contains("FW assumed invalid because of product type mismatch."
                                          "\nOTP contains"),
                     qPrintable(read.output));
        }
    }

    void failed_OTP_read_leaves_the_record_alone() {
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        QCOMPARE(bench.vunit({"fault", "stall", "--times", "1"}).exit_code, 0);

        DFU::DeviceItem item{serial_1};
        DFU::DeviceInfo info;
        info.FW_revision = "earlier";
        info.device_type = Device::NESK;
        const DFU::CommandResult failed = DFU::read_device_info(item, &info);
        QCOMPARE(failed.exit_code, 74);
        QVERIFY(failed.output.contains("DfuSe interface name: \"OTP Memory \""));
        QVERIFY(!info.valid);
        QCOMPARE(info.FW_revision, QString("earlier"));
        QCOMPARE(int(info.device_type), int(Device::NESK));

        // The stall was used up: the next read goes through.
        QCOMPARE(DFU::read_device_info(item, &info).exit_code, 0);
        QCOMPARE(info.FW_revision, QString("C1"));
    }

    // The upgrade as the worker does it: download with ":leave", the unit gone from the bus,
    // back after its return delay with the new revision, and equal over the image's length.
    // The unit resets at the leave as ST's bootloader does, so dfu-util exits 74 after the
    // whole image: written, the leave unconfirmed.
    void download_then_verification() {
        VunitBench bench;
        const QByteArray old_image = ImageGen::firmware_image(firmware(3, "C1"));
        make_standard_unit(bench, old_image + pattern_image(300000, 5)); // longer than the new
        const QString desired = desired_image(bench);
        const QString uploaded = Files::working_path("uploaded_firmware.bin");

        const DFU::DownloadOutcome written = DFU::download_FW_judged(unit_1, desired);
        QCOMPARE(written.run.exit_code, 74);
        QCOMPARE(written.judged.verdict, DFU::WriteVerdict::written_leave_unconfirmed);
        QCOMPARE(DFU::make_scan().status, 1); // started its firmware, gone from the bus
        QVERIFY(wait_for_one_unit(return_limit_ms));

        DFU::DeviceItem item{serial_1};
        DFU::DeviceInfo info;
        QCOMPARE(DFU::read_device_info(item, &info).exit_code, 0);
        QCOMPARE(info.FW_revision, QString("C2"));
        QVERIFY(DFU::upload_and_compare_FW_bin(unit_1, desired, uploaded));
        QCOMPARE(DFU::size_of_binary_file(uploaded), DFU::size_of_binary_file(desired));
        QVERIFY(DFU::compare_FW_bin_files(desired, uploaded));

        // A read that changes one byte far behind the information block is a difference.
        QCOMPARE(bench.vunit({"fault", "corrupt-read", "--address", "0x08040000", "--times", "1"})
                     .exit_code,
                 0);
        QVERIFY(!DFU::upload_and_compare_FW_bin(unit_1, desired, uploaded));
        QCOMPARE(DFU::size_of_binary_file(uploaded), DFU::size_of_binary_file(desired));
        QVERIFY(DFU::upload_and_compare_FW_bin(unit_1, desired, uploaded)); // the flash is intact
    }

    void download_onto_unerased_flash_is_no_success() {
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        const QString desired = desired_image(bench);
        QCOMPARE(bench.vunit({"fault", "ignore-erase"}).exit_code, 0);

        const DFU::DownloadOutcome outcome = DFU::download_FW_judged(unit_1, desired);
        QVERIFY2(outcome.run.exit_code != 0,
                 "a download that could not program the flash reported success");
        QCOMPARE(outcome.judged.verdict, DFU::WriteVerdict::failed);
        QCOMPARE(DFU::make_scan().status, 0); // never left its bootloader
        QVERIFY(!DFU::upload_and_compare_FW_bin(unit_1, desired,
                                                Files::working_path("uploaded_firmware.bin")));
    }

    void unit_vanishing_mid_download_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("revision_after"); // what the half-written unit reports

        // The block lies at 428 to 1080: cut inside it, the unit has no readable revision.
        QTest::newRow("information block cut") << 600 << QString();
        // Cut far behind it, the unit claims the new revision; only verification tells.
        QTest::newRow("information block whole") << 300000 << QString("C2");
    }

    void unit_vanishing_mid_download() {
        QFETCH(int, written);
        QFETCH(QString, revision_after);
        VunitBench bench;
        make_standard_unit(bench, ImageGen::firmware_image(firmware(3, "C1")));
        const QString desired = desired_image(bench);
        const QString uploaded = Files::working_path("uploaded_firmware.bin");
        QCOMPARE(
            bench.vunit({"fault", "vanish", "--after-bytes", QString::number(written)}).exit_code,
            0);

        QCOMPARE(DFU::download_FW_judged(unit_1, desired).judged.verdict,
                 DFU::WriteVerdict::failed);
        QVERIFY(wait_for_one_unit(return_limit_ms));

        DFU::DeviceItem item{serial_1};
        DFU::DeviceInfo info;
        QCOMPARE(DFU::read_device_info(item, &info).exit_code, 0);
        QVERIFY(info.valid);
        QCOMPARE(int(info.device_type), 3);
        QCOMPARE(info.FW_revision, revision_after);
        QCOMPARE(info.FW_info.valid, !revision_after.isNull());
        QVERIFY(!DFU::upload_and_compare_FW_bin(unit_1, desired, uploaded));
        // Erased before the writing began: behind the cut the flash is blank.
        const QByteArray flash = bench.dump_flash(DFU::size_of_binary_file(desired));
        QFile desired_file(desired);
        QVERIFY(desired_file.open(QIODevice::ReadOnly));
        const QByteArray image = desired_file.readAll();
        QCOMPARE(flash.left(written), image.left(written));
        QCOMPARE(flash.mid(written), QByteArray(image.size() - written, char(0xFF)));

        // The second upgrade goes through.
        QVERIFY(DFU::download_FW_judged(unit_1, desired).judged.written());
        QVERIFY(wait_for_one_unit(return_limit_ms));
        QCOMPARE(DFU::read_device_info(item, &info).exit_code, 0);
        QCOMPARE(info.FW_revision, QString("C2"));
        QVERIFY(DFU::upload_and_compare_FW_bin(unit_1, desired, uploaded));
    }
};

QTEST_GUILESS_MAIN(TestVunitProgramDfu)
#include "test_vunit_program_dfu.moc"
