/*
 * Checks how Device::make_OTP_Info turns an OTP block into a Device::OTP_Info. decode_data builds
 * blocks in memory with block_builder and pairs them with the expected flags, text, payload and
 * log messages; decode then runs once per row and compares them. A record is 16 bytes: a marker of
 * 4, the product code with its 3 reserved bytes, and a payload of 8. The remaining tests cover the
 * default value, the QDebug operator and the overloads that take a file name instead of the bytes.
 */
#include "block_builder.h"
#include "log_capture.h"
#include "otp_info.h"

#include <QTemporaryDir>
#include <QtTest>

using block_builder::otp_block;
using block_builder::OtpRecord;

namespace {

// r1 sets just the first reserved byte; the other two keep what OtpRecord starts them with, which
// the expected texts show as ff ff. With r1 left at FF the printed product of a known type has no
// hex part.
QByteArray record(quint8 code, quint8 r1 = 0xFF,
                  const QByteArray& payload = QByteArray::fromHex("0102030405060708")) {
    OtpRecord r;
    r.code = code;
    r.reserved[0] = r1;
    r.payload = payload;
    return block_builder::otp_record(r);
}

QString text_form(bool valid, const QString& product) {
    return QString("OTP info:\nMarker %1\nProduct: %2\n").arg(valid ? "valid" : "invalid", product);
}

const QString not_used = "Info: Device not used, has invalid info in its OTP info.";

// The explicit length of 8 keeps zero bytes in the copy; without it the array would end at the
// first one.
QByteArray payload_of(const Device::OTP_Info& info) {
    return QByteArray(reinterpret_cast<const char*>(info.payload), 8);
}

} // namespace

class TestOtpInfo : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void default_value();
    void stream_operator_writes_text_without_quotes();
    void file_and_data_overloads();
    void unreadable_file_gives_default();
};

void TestOtpInfo::decode_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("messages");

    const QByteArray payload = QByteArray::fromHex("0102030405060708");
    const QByteArray zeros(8, '\0');
    const QString none_text = text_form(false, "ProductInfo: invalid (0)");
    const QString morv_text = text_form(true, "ProductInfo: MORV (3)");

    QTest::newRow("512 bytes of FF")
        << QByteArray(512, char(0xFF)) << false << true << none_text << zeros << QStringList();
    // No byte here differs from FF, so an empty block counts as blank just like 512 bytes of FF.
    QTest::newRow("empty") << QByteArray() << false << true << none_text << zeros << QStringList();
    QTest::newRow("all zeros, no marker")
        << QByteArray(512, '\0') << false << false << none_text << zeros << QStringList();
    QTest::newRow("one byte programmed, no marker")
        << block_builder::place(QByteArray(512, char(0xFF)), 100, QByteArray(1, '\0')) << false
        << false << none_text << zeros << QStringList();

    QTest::newRow("record at 0") << otp_block({{0, record(3)}}) << true << false << morv_text
                                 << payload << QStringList();
    QTest::newRow("records at 0 and 16: the later counts")
        << otp_block({{0, record(11)}, {16, record(3)}}) << true << false << morv_text << payload
        << QStringList();
    QTest::newRow("record at 496")
        << otp_block({{496, record(3)}}) << true << false << morv_text << payload << QStringList();
    // The marker at 512 is the last one in these 528 bytes, but a record starting there is not
    // accepted. The result stays empty, because decoding does not fall back to the complete record
    // at 0.
    QTest::newRow("record at 512 of a longer block, earlier one not tried")
        << otp_block({{0, record(11)}, {512, record(3)}}, 528) << false << false << none_text
        << zeros << QStringList();
    // The payload starts 8 bytes into the record, so this marker sits at offset 8, which is no
    // multiple of 16. Being the last marker, it hides the aligned one at 0 and the block is
    // rejected.
    QTest::newRow("last marker unaligned at 8, in the payload")
        << otp_block(
               {{0, record(3, 0xFF,
                           block_builder::le32(block_builder::otp_marker) + QByteArray(4, '\0'))}})
        << false << false << none_text << zeros << QStringList();
    QTest::newRow("only marker unaligned at 8")
        << otp_block({{8, record(3)}}) << false << false << none_text << zeros << QStringList();

    // Codes 0 and 255 follow a proper marker but do not make the result valid. The payload is
    // still copied, and one message is logged.
    QTest::newRow("code 0") << otp_block({{0, record(0)}}) << false << false
                            << text_form(false, "ProductInfo: invalid (0)") << payload
                            << QStringList{not_used};
    QTest::newRow("code 255") << otp_block({{0, record(255)}}) << false << false
                              << text_form(false, "ProductInfo: undefined (255)") << payload
                              << QStringList{not_used};
    // 42 has no product row, so it becomes type 254, and that form is logged with 2a, which is 42
    // in hex. The returned type is then 0, whose text has no hex part while the reserved bytes are
    // FF.
    QTest::newRow("code 42") << otp_block({{0, record(42)}}) << false << false
                             << text_form(false, "ProductInfo: invalid (0)") << payload
                             << QStringList{"Info: Unknown device type according to OTP info,  "
                                            "\"ProductInfo: unknown (254) [2a ff ff ff]\""};
    // The type is cleared while the stored code and reserved bytes stay visible.
    QTest::newRow("code 42, reserved 00")
        << otp_block({{0, record(42, 0x00)}}) << false << false
        << text_form(false, "ProductInfo: invalid (0) [2a 00 ff ff]") << payload
        << QStringList{"Info: Unknown device type according to OTP info,  "
                       "\"ProductInfo: unknown (254) [2a 00 ff ff]\""};
    QTest::newRow("code 254") << otp_block({{0, record(254)}}) << false << false
                              << text_form(false, "ProductInfo: invalid (0)") << payload
                              << QStringList{"Info: Unknown device type according to OTP info,  "
                                             "\"ProductInfo: unknown (254) [fe ff ff ff]\""};
    QTest::newRow("reserved bytes not FF")
        << otp_block({{0, record(3, 0x00)}}) << true << false
        << text_form(true, "ProductInfo: MORV (3) [03 00 ff ff]") << payload << QStringList();

    QTest::newRow("payload of FF")
        << otp_block({{0, record(3, 0xFF, QByteArray(8, char(0xFF)))}}) << true << false
        << morv_text << QByteArray(8, char(0xFF)) << QStringList();
    QTest::newRow("payload of zeros") << otp_block({{0, record(3, 0xFF, zeros)}}) << true << false
                                      << morv_text << zeros << QStringList();

    QTest::newRow("short block, whole record at its end")
        << otp_block({{16, record(3)}}, 32) << true << false << morv_text << payload
        << QStringList();
    QTest::newRow("block of exactly one record")
        << record(140) << true << false << text_form(true, "ProductInfo: GUSK (140)") << payload
        << QStringList();
    // Short blocks are views into a whole block whose record goes on past the view's end.
    static const QByteArray cut_after_marker = otp_block({{96, record(3)}});
    // The view ends 4 bytes into the record at 96, so just the marker fits. The arrays behind the
    // views are static because the rows run after decode_data has returned, when a local array
    // would be gone.
    QTest::newRow("short block, record cut after the marker")
        << block_builder::view(cut_after_marker, 0, 100) << false << false << none_text << zeros
        << QStringList();
    // 31 bytes hold all of the record at 0 but only 15 bytes of the one at 16. The cut record
    // still has the last marker, so the earlier one is not used.
    static const QByteArray cut_in_payload = otp_block({{0, record(3)}, {16, record(11)}});
    QTest::newRow("short block, record cut in the payload")
        << block_builder::view(cut_in_payload, 0, 31) << false << false << none_text << zeros
        << QStringList();
    // With an unknown code cut off, nothing may be logged either.
    static const QByteArray cut_unknown = otp_block({{0, record(42)}});
    // 12 bytes hold the marker and the code but no payload. The length must be checked before the
    // code is judged, or the message about an unknown type would appear.
    QTest::newRow("short block, cut record with code 42")
        << block_builder::view(cut_unknown, 0, 12) << false << false << none_text << zeros
        << QStringList();
}

void TestOtpInfo::decode() {
    QFETCH(QByteArray, block);
    QFETCH(bool, valid);
    QFETCH(bool, blank);
    QFETCH(QString, text);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, messages);

    // Capturing has to start before decoding, or the messages would be missed. The lines are read
    // after QString(info), so the conversion to text must not log either.
    LogCapture log;
    const Device::OTP_Info info = Device::make_OTP_Info(block);
    QCOMPARE(info.valid, valid);
    QCOMPARE(info.blank, blank);
    QCOMPARE(QString(info), text);
    QCOMPARE(payload_of(info), payload);
    QCOMPARE(log.lines(), messages);
    QVERIFY(!(info.valid && info.blank));
}

void TestOtpInfo::default_value() {
    // A default value is not blank, unlike the result for an empty block.
    const Device::OTP_Info info;
    QVERIFY(!info.valid);
    QVERIFY(!info.blank);
    QVERIFY(info.product == Device::ProductInfo());
    QCOMPARE(payload_of(info), QByteArray(8, '\0'));
    QCOMPARE(info.product_name(), QString("N/A"));

    Device::OTP_Info gusk = Device::make_OTP_Info(otp_block({{0, record(140)}}));
    QCOMPARE(gusk.product_name(), QString("L60"));
}

void TestOtpInfo::stream_operator_writes_text_without_quotes() {
    const Device::OTP_Info info = Device::make_OTP_Info(otp_block({{0, record(3)}}));
    LogCapture log;
    qInfo() << info << QString("after");
    // The text ends with its own line break, followed by the stream's separating space. The quotes
    // around the next QString show that normal quoting is back.
    QCOMPARE(log.lines(),
             QStringList{"Info: OTP info:\nMarker valid\nProduct: ProductInfo: MORV (3)\n "
                         "\"after\""});
}

void TestOtpInfo::file_and_data_overloads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("otp.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(otp_block({{32, record(43)}}));
    // Closing flushes buffered bytes, so the decoder, which opens the file by name, finds the
    // whole block.
    file.close();

    const Device::OTP_Info from_path = Device::make_OTP_Info(path);
    QVERIFY(from_path.valid);
    QCOMPARE(int(from_path.product.type), 43);

    // A C string names a file as well.
    const QByteArray path_bytes = path.toLocal8Bit();
    QVERIFY(Device::make_OTP_Info(path_bytes.constData()).valid);

    // The same characters as a byte array are block content: no marker in them.
    const Device::OTP_Info from_bytes = Device::make_OTP_Info(path_bytes);
    QVERIFY(!from_bytes.valid);
    QVERIFY(!from_bytes.blank);

    // Opening for writing and closing leaves a file of 0 bytes. It can be read, so it is blank,
    // while a missing file gives a result that is not.
    QFile empty(dir.filePath("empty.bin"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const Device::OTP_Info from_empty = Device::make_OTP_Info(empty.fileName());
    QVERIFY(from_empty.blank);
    QVERIFY(!from_empty.valid);
}

void TestOtpInfo::unreadable_file_gives_default() {
    QTemporaryDir dir;
    LogCapture log;
    const Device::OTP_Info info = Device::make_OTP_Info(dir.filePath("missing.bin"));
    QVERIFY(!info.valid);
    QVERIFY(!info.blank);
    QCOMPARE(QString(info), text_form(false, "ProductInfo: invalid (0)"));
    QVERIFY(log.lines().isEmpty());
}

QTEST_APPLESS_MAIN(TestOtpInfo)
#include "test_otp_info.moc"
