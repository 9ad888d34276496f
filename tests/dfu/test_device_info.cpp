/*
 * Runs DFU::read_device_info and DFU::read_FW_Info against a fake dfu-util, whose OTP block and
 * flash content the helpers below build in memory. The read under test uploads the OTP block, then
 * the start of the flash, decodes both files and accepts the firmware only if the two products
 * agree. The read_device_info tests start from a record with old values, so a field that was left
 * alone can be told from one that was written. Besides the record, they check the command result,
 * the exact dfu-util calls or the log where these matter.
 */
#include "device_info.h"
#include "dfu_test_files.h"
#include "fake_dfu_util.h"
#include "firmware_image.h"
#include "log_capture.h"
#include "platform.h"

#include <QtTest>

using Reserved = std::array<quint8, 3>;
// QTest::addColumn and QFETCH carry their values through QVariant, which needs the type registered
// this way.
Q_DECLARE_METATYPE(Device::Type)

namespace {

// With these bytes the text form of a product is just name and number. Other values add all four
// bytes in hex, type first, as in "MORV (3) [03 00 ff ff]".
const Reserved unused{0xFF, 0xFF, 0xFF};
// A read that runs two uploads is still expected to return this line once, not twice.
const QString fake_output = "Opening DFU capable USB device...\n";

QByteArray otp(quint8 type, Reserved reserved = unused) {
    ImageGen::OtpOptions options;
    options.type = type;
    options.reserved = reserved;
    return ImageGen::otp_block(options);
}

// The type is not set here, because a blank block is expected to read as Device::invalid, number
// 0.
QByteArray blank_otp() {
    ImageGen::OtpOptions options;
    options.blank = true;
    return ImageGen::otp_block(options);
}

// A flash image whose information block has no details, so its text form stays short.
QByteArray flash(quint8 type, const QString& name, const QString& revision,
                 Reserved reserved = unused, int block_offset = 428) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.reserved = reserved;
    options.info.name = name;
    options.info.revision = revision;
    options.info.details.clear();
    // The default 428 lies inside the 2048 bytes that a read uploads, so the block is found. An
    // offset of 4000 lies beyond them, and -1 gives an image that reads as having no information
    // block.
    options.block_offset = block_offset;
    return ImageGen::firmware_image(options);
}

// The product is passed as its finished text, including the hex bytes if there are some. The
// three-argument arg() fills all places in one pass, so a percent sign in a value would not be
// taken for a place.
QString fw_text(const QString& product, const QString& name, const QString& revision) {
    return QString("FW info:\n  Type: %1\n  Name: %2\n  Rev.: %3\n  Details:")
        .arg(product, name, revision);
}

// Functions, not globals: the working directory is itself a global of another file.
// Both reads name the unit, so dfu-util reads no other one.
QString otp_upload_call() {
    // The range is start address and byte count, so 512 bytes are read. The serial is also given
    // to unit_working_path, so the expected file belongs to this unit.
    return "-d 0483 -a 2 -s 0x1FFF7800:512 -U " +
           Files::unit_working_path(Files::uploaded_OTP_fileName_bin, "206D32A3524E") +
           " -S 206D32A3524E -p 1-1.2";
}
QString fw_info_upload_call() {
    // Only the first 2048 bytes of the flash are fetched, not the whole image, which is why the
    // place of the information block decides whether it is found.
    return "-d 0483 -a 0 -s 0x08000000:2048 -U " +
           Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, "206D32A3524E") +
           " -S 206D32A3524E -p 1-1.2";
}

// A record that already holds a unit's values, to see what a read changes.
DFU::DeviceInfo earlier_record() {
    // SULV and "A0" occur in no test row, so finding them after a read means that the field was
    // not written. The record's own valid flag keeps its default, false.
    DFU::DeviceInfo info;
    info.FW_revision = "A0";
    info.device_type = Device::SULV;
    info.OTP_info.valid = true;
    info.OTP_info.product.type = Device::SULV;
    info.FW_info.valid = true;
    info.FW_info.revision = "A0";
    return info;
}

} // namespace

// QtTest pairs the slots by name: a slot ending in _data fills the table, and the slot without
// that ending runs once for each row.
class TestDeviceInfo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void matching_firmware_is_accepted_data();
    void matching_firmware_is_accepted();
    void product_mismatch_data();
    void product_mismatch();
    void failed_FW_info_upload_is_a_failed_read_data();
    void failed_FW_info_upload_is_a_failed_read();
    void failed_OTP_upload_leaves_the_record_untouched();
    void stale_files_are_never_decoded();
    void read_FW_Info_data();
    void read_FW_Info();
    void text_form_data();
    void text_form();
    void debug_stream_writes_text_form_without_quotes();

private:
    // Serial and USB path, which the expected calls above repeat after -S and -p. The three places
    // must be changed together.
    DFU::DeviceItem item{"206D32A3524E", "1-1.2"};
};

// QtTest calls this before each row, not just once per test. The rows share one serial and so the
// same file paths, and a file from one row could otherwise reach the next.
void TestDeviceInfo::init() {
    dfu_test::remove_working_files();
}

void TestDeviceInfo::matching_firmware_is_accepted_data() {
    QTest::addColumn<QByteArray>("otp_block");
    QTest::addColumn<QByteArray>("flash_image");
    QTest::addColumn<Device::Type>("device_type");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("log");

    // The three log lines are expected in this order. The OTP text was logged as a QString, so
    // QDebug puts it in quotes and escapes its line breaks, while the other two appear with real
    // ones.
    QTest::newRow("MORV unit, MORV firmware")
        << otp(3) << flash(3, "KAL40", "C2") << Device::MORV << "C2"
        << QStringList{"Info: \"OTP info:\\nMarker valid\\nProduct: ProductInfo: MORV (3)\\n\"",
                       "Info: DeviceInfo:\n\tDevice type:\t3\n\tFW_revision:\tC2\n",
                       "Info: " + fw_text("ProductInfo: MORV (3)", "KAL40", "C2")};
    // Equal reserved bytes other than FF on both sides are a match.
    const Reserved odd{0x01, 0x02, 0x03};
    // The type leads the hex bytes: 140 is 8c, hence [8c 01 02 03] on both sides.
    QTest::newRow("GUSK unit, same reserved bytes")
        << otp(140, odd) << flash(140, "L60", "D7", odd) << Device::GUSK << "D7"
        << QStringList{"Info: \"OTP info:\\nMarker valid\\nProduct: ProductInfo: GUSK (140) "
                       "[8c 01 02 03]\\n\"",
                       "Info: DeviceInfo:\n\tDevice type:\t140\n\tFW_revision:\tD7\n",
                       "Info: " + fw_text("ProductInfo: GUSK (140) [8c 01 02 03]", "L60", "D7")};
}

void TestDeviceInfo::matching_firmware_is_accepted() {
    QFETCH(QByteArray, otp_block);
    QFETCH(QByteArray, flash_image);
    QFETCH(Device::Type, device_type);
    QFETCH(QString, revision);
    QFETCH(QStringList, log);

    FakeDfuUtil fake;
    fake.set_otp(otp_block);
    fake.set_flash(flash_image);
    DFU::DeviceInfo info = earlier_record();
    LogCapture capture;
    const DFU::CommandResult result = DFU::read_device_info(item, &info);

    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.output, fake_output);
    QVERIFY(info.valid);
    QCOMPARE(info.device_type, device_type);
    QVERIFY(info.OTP_info.valid);
    QCOMPARE(info.OTP_info.product.type, device_type);
    QVERIFY(info.FW_info.valid);
    QCOMPARE(info.FW_info.product.type, device_type);
    QCOMPARE(info.FW_revision, revision);
    // Exactly two runs, with the OTP block first.
    QCOMPARE(fake.calls(), (QStringList{otp_upload_call(), fw_info_upload_call()}));
    // The lines that the command runner logs about its own starts are filtered out, which leaves
    // what the read itself reports.
    QCOMPARE(dfu_test::without_runner_lines(capture.lines()), log);
}

void TestDeviceInfo::product_mismatch_data() {
    QTest::addColumn<QByteArray>("otp_block");
    QTest::addColumn<QByteArray>("flash_image");
    QTest::addColumn<Device::Type>("device_type");
    QTest::addColumn<QString>("mismatch");

    const QString reason = "FW assumed invalid because of product type mismatch.";
    QTest::newRow("firmware for NESK")
        << otp(3) << flash(43, "J9", "B1") << Device::MORV
        << reason + "\nOTP containsProductInfo: MORV (3)\nwhereas FW contains\n" +
               fw_text("ProductInfo: NESK (43)", "J9", "B1");
    // The type is 3 on both sides, but the first reserved byte is 00 against FF. The comparison
    // therefore covers the reserved bytes as well as the type.
    QTest::newRow("OTP reserved bytes differ")
        << otp(3, {0x00, 0xFF, 0xFF}) << flash(3, "KAL40", "C2") << Device::MORV
        << reason + "\nOTP containsProductInfo: MORV (3) [03 00 ff ff]\nwhereas FW contains\n" +
               fw_text("ProductInfo: MORV (3)", "KAL40", "C2");
    // An image without a block yields a default FW_Info, whose product is not MORV, so this too
    // ends as a mismatch and not as a failed read.
    QTest::newRow("firmware without information block")
        << otp(3) << flash(3, "KAL40", "C2", unused, -1) << Device::MORV
        << reason + "\nOTP containsProductInfo: MORV (3)\nwhereas FW contains\nFW info:\n\tInvalid";
    // The blank block gives type 0 and the firmware type 3, which is a mismatch in a build that is
    // not a service build.
    QTest::newRow("blank OTP, real firmware")
        << blank_otp() << flash(3, "KAL40", "C2") << Device::invalid
        << reason + "\nOTP containsProductInfo: invalid (0)\nwhereas FW contains\n" +
               fw_text("ProductInfo: MORV (3)", "KAL40", "C2");
}

// A mismatch is not a failed read: the exit code is 0 and the record becomes valid with the type
// from the OTP block. Only the firmware part is rejected, and the reason is appended to the tool's
// output.
void TestDeviceInfo::product_mismatch() {
    QFETCH(QByteArray, otp_block);
    QFETCH(QByteArray, flash_image);
    QFETCH(Device::Type, device_type);
    QFETCH(QString, mismatch);
    // The row is recognised by its OTP bytes, so the other rows still run in a service build.
    if (have_service_build() && otp_block == blank_otp()) {
        QSKIP("a service build accepts any firmware on a blank unit");
    }

    FakeDfuUtil fake;
    fake.set_otp(otp_block);
    fake.set_flash(flash_image);
    DFU::DeviceInfo info = earlier_record();
    LogCapture capture;
    const DFU::CommandResult result = DFU::read_device_info(item, &info);

    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.output, fake_output + mismatch);
    QVERIFY(info.valid);
    QCOMPARE(info.device_type, device_type);
    QVERIFY(!info.FW_info.valid);
    // The revision of rejected firmware is not taken over, nor is the old one cleared: "A0" is
    // still the value from earlier_record().
    QCOMPARE(info.FW_revision, QString("A0"));
    QCOMPARE(capture.lines().last(), "Info: " + fake_output + mismatch);
}

// One USB error, or a full disk, in the upload of the information block: the unit was not
// read, whatever its OTP block said; it is never a unit without firmware of its own.
void TestDeviceInfo::failed_FW_info_upload_is_a_failed_read_data() {
    QTest::addColumn<QByteArray>("otp_block");
    QTest::newRow("the desired product") << otp(3);
    QTest::newRow("blank OTP block") << blank_otp();
}

void TestDeviceInfo::failed_FW_info_upload_is_a_failed_read() {
    QFETCH(QByteArray, otp_block);
    FakeDfuUtil fake;
    fake.set_otp(otp_block);
    fake.set_flash(flash(3, "KAL40", "C2"));
    // Only the second upload fails. By then the OTP block has been read successfully, which makes
    // this the case where a half-updated record could arise.
    fake.set_exit("upload_fw", 74);
    DFU::DeviceInfo info = earlier_record();
    const DFU::CommandResult result = DFU::read_device_info(item, &info);

    QCOMPARE(result.exit_code, 74);
    const DFU::DeviceInfo earlier = earlier_record();
    QCOMPARE(info.valid, earlier.valid);
    QCOMPARE(info.FW_revision, earlier.FW_revision);
    // The OTP block of the first row says MORV, yet SULV must remain, so nothing may be stored
    // before both uploads have succeeded.
    QCOMPARE(info.device_type, earlier.device_type);
    // This matters for the blank row: the record must not call the unit blank after a read that
    // failed.
    QCOMPARE(info.OTP_info.blank, earlier.OTP_info.blank);
    QCOMPARE(info.FW_info.revision, earlier.FW_info.revision);
    // What the failed upload left is not kept.
    QVERIFY(!QFile::exists(
        Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, "206D32A3524E")));
}

void TestDeviceInfo::failed_OTP_upload_leaves_the_record_untouched() {
    FakeDfuUtil fake;
    fake.set_otp(otp(3));
    fake.set_flash(flash(3, "KAL40", "C2"));
    fake.set_exit("upload_otp", 74);
    DFU::DeviceInfo info = earlier_record();
    const DFU::CommandResult result = DFU::read_device_info(item, &info);

    QCOMPARE(result.exit_code, 74);
    QCOMPARE(result.output, fake_output);
    const DFU::DeviceInfo earlier = earlier_record();
    QCOMPARE(info.valid, earlier.valid);
    QCOMPARE(info.FW_revision, earlier.FW_revision);
    QCOMPARE(info.device_type, earlier.device_type);
    QCOMPARE(info.OTP_info.valid, earlier.OTP_info.valid);
    QCOMPARE(info.OTP_info.product.type, earlier.OTP_info.product.type);
    QCOMPARE(info.FW_info.valid, earlier.FW_info.valid);
    QCOMPARE(info.FW_info.revision, earlier.FW_info.revision);
    // After the failed OTP upload the read stops, so the information block is not even requested.
    QCOMPARE(fake.calls(), QStringList{otp_upload_call()});
}

void TestDeviceInfo::stale_files_are_never_decoded() {
    // An earlier unit left both files; this one's tool reports success without writing.
    const QString otp_path =
        Files::unit_working_path(Files::uploaded_OTP_fileName_bin, "206D32A3524E");
    const QString fw_info_path =
        Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, "206D32A3524E");
    // The old files describe a complete MORV unit with revision C2, while the fake holds NESK with
    // B1. The three possible sources thus give different results: MORV for stale files, NESK for a
    // real upload, invalid for none.
    dfu_test::write_file(otp_path, otp(3));
    dfu_test::write_file(fw_info_path, flash(3, "KAL40", "C2").left(2048));
    FakeDfuUtil fake;
    fake.set_otp(otp(43));
    fake.set_flash(flash(43, "J9", "B1"));
    fake.set_upload_writes_nothing("upload_otp");
    fake.set_upload_writes_nothing("upload_fw");
    DFU::DeviceInfo info = earlier_record();
    const DFU::CommandResult result = DFU::read_device_info(item, &info);

    QCOMPARE(result.exit_code, 0);
    // The old files have to be removed before the upload. As the fake writes nothing, they stay
    // gone.
    QVERIFY(!QFile::exists(otp_path));
    QVERIFY(!QFile::exists(fw_info_path));
    // Decoded as missing files: the default OTP and FW information, whose products match.
    QVERIFY(info.valid);
    QVERIFY(!info.OTP_info.valid);
    // A missing file must not count as a blank block, since a service build accepts any firmware
    // on a blank unit.
    QVERIFY(!info.OTP_info.blank);
    QCOMPARE(info.device_type, Device::invalid);
    QVERIFY(!info.FW_info.valid);
    // Here the products match, so the revision is taken over and "A0" becomes a null string. After
    // a mismatch it would have stayed.
    QVERIFY(info.FW_revision.isNull());
}

void TestDeviceInfo::read_FW_Info_data() {
    QTest::addColumn<QByteArray>("flash_image");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("writes_nothing");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("revision");

    const QByteArray image = flash(43, "J9", "B1");
    QTest::newRow("block read") << image << 0 << false << true << "B1";
    // The upload succeeds, but the block starts at byte 4000 and only bytes 0 to 2047 were read,
    // so there is nothing to decode.
    QTest::newRow("block beyond the first 2048 bytes")
        << flash(43, "J9", "B1", unused, 4000) << 0 << false << false << QString();
    QTest::newRow("upload fails") << image << 74 << false << false << QString();
    QTest::newRow("upload writes nothing") << image << 0 << true << false << QString();
}

void TestDeviceInfo::read_FW_Info() {
    QFETCH(QByteArray, flash_image);
    QFETCH(int, exit_code);
    QFETCH(bool, writes_nothing);
    QFETCH(bool, valid);
    QFETCH(QString, revision);

    const QString path =
        Files::unit_working_path(Files::uploaded_FW_info_fileName_bin, "206D32A3524E");
    // The leftover file is decodable and carries the revision "OLD". If a failed or empty upload
    // fell back to it, the result would be valid and both comparisons below would fail.
    dfu_test::write_file(path, flash(3, "KAL40", "OLD").left(2048));
    FakeDfuUtil fake;
    fake.set_flash(flash_image);
    fake.set_exit("upload_fw", exit_code);
    if (writes_nothing) {
        fake.set_upload_writes_nothing("upload_fw");
    }
    // The return value has no exit code, so a failed upload shows only as information that is not
    // valid.
    const Device::FW_Info info = DFU::read_FW_Info(item);

    QCOMPARE(info.valid, valid);
    QCOMPARE(info.revision, revision);
    // One run in every row, so a failing upload is not tried again.
    QCOMPARE(fake.calls(), QStringList{fw_info_upload_call()});
}

void TestDeviceInfo::text_form_data() {
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Device::Type>("device_type");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("text");

    QTest::newRow("default") << false << Device::invalid << QString() << "DeviceInfo:\nInvalid";
    // The valid flag alone decides the form; a type and revision that are present are not shown
    // without it.
    QTest::newRow("not valid, with a type") << false << Device::MORV << "C2"
                                            << "DeviceInfo:\nInvalid";
    QTest::newRow("MORV") << true << Device::MORV << "C2"
                          << "DeviceInfo:\n\tDevice type:\t3\n\tFW_revision:\tC2\n";
    // A null revision leaves nothing after the tab, but the line itself stays. The type is printed
    // as a decimal number.
    QTest::newRow("GUSK, no revision") << true << Device::GUSK << QString()
                                       << "DeviceInfo:\n\tDevice type:\t140\n\tFW_revision:\t\n";
}

void TestDeviceInfo::text_form() {
    QFETCH(bool, valid);
    QFETCH(Device::Type, device_type);
    QFETCH(QString, revision);
    QFETCH(QString, text);

    DFU::DeviceInfo info;
    info.valid = valid;
    info.device_type = device_type;
    info.FW_revision = revision;
    QCOMPARE(QString(info), text);
}

void TestDeviceInfo::debug_stream_writes_text_form_without_quotes() {
    DFU::DeviceInfo info;
    LogCapture capture;
    // The strings on either side show that the stream's settings are restored: "after" still gets
    // its separating space and its quotes, although the record between them is written without
    // quotes.
    qInfo() << QString("before") << info << QString("after");
    QCOMPARE(capture.lines(), QStringList{"Info: \"before\" DeviceInfo:\nInvalid \"after\""});
}

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "test_device_info.moc"
