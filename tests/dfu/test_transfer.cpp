/*
 * Checks writing firmware to a unit, reading it back and comparing the two files, with a fake
 * dfu-util in place of the tool. The tests put an image at the desired path, set the fake's flash
 * or exit code, call one of the DFU functions and compare its result with the calls that the fake
 * recorded. Verification is an upload of exactly the image's size followed by a file comparison,
 * and both steps are also tested alone. The download tests check that the unit receives the bytes
 * that were proven, even if the file at the path changes meanwhile.
 */
#include "dfu_test_files.h"
#include "fake_dfu_util.h"
#include "firmware_image.h"
#include "log_capture.h"
#include "transfer.h"
#include "transfer_outcome.h"

#include <QtTest>

namespace {

// The descriptor number of a sealed image, which the kernel picks, as "N".
QStringList sealed_named(QStringList lines) {
    // Only the number is replaced, so the comparison still proves that a descriptor path was
    // passed and not the path of a file.
    static const QRegularExpression descriptor("/dev/fd/\\d+");
    for (QString& line : lines) {
        line.replace(descriptor, "/dev/fd/N");
    }
    return lines;
}

// With -1 no byte is changed. The tests call this again for the expected bytes, so equal arguments
// must give equal images.
QByteArray image(int change_byte_at = -1) {
    ImageGen::FirmwareOptions options;
    options.change_byte_at = change_byte_at;
    return ImageGen::firmware_image(options);
}

// Paths as the program uses them; functions, because the directory is a global elsewhere.
QString desired_path() {
    return Files::working_path(Files::desired_FW_fileName_bin);
}
QString upload_path() {
    return Files::working_path(Files::uploaded_FW_fileName_bin);
}

// The unit every transfer names; dfu-util is told its serial and USB path.
const DFU::DeviceItem unit{"206D32A3524E", "1-1.2"};
// The same serial and path as in the unit above. The leading space is needed because this is
// appended directly to a file path.
const QString names_unit = " -S 206D32A3524E -p 1-1.2";

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void upload_and_compare_data();
    void upload_and_compare();
    void unusable_desired_image_runs_no_command_data();
    void unusable_desired_image_runs_no_command();
    void compare_FW_bin_files_data();
    void compare_FW_bin_files();
    void size_of_binary_file_data();
    void size_of_binary_file();
    void upload_range_is_the_byte_count_data();
    void upload_range_is_the_byte_count();
    void download_returns_the_exit_code_data();
    void download_returns_the_exit_code();
    void image_swapped_after_its_proof_is_never_written();
};

// Runs before each row. The working paths are the same in all rows, and the "missing" row below
// relies on the desired image being gone.
void TestTransfer::init() {
    dfu_test::remove_working_files();
}

void TestTransfer::upload_and_compare_data() {
    QTest::addColumn<QByteArray>("flash");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("writes_nothing");
    QTest::addColumn<bool>("same");

    const QByteArray desired = image();
    QTest::newRow("same bytes") << desired << 0 << false << true;
    // The upload asks for 402612 bytes, the size of the desired image, so the 4096 extra bytes are
    // not fetched and cannot cause a difference.
    QTest::newRow("flash beyond the image is not read")
        << desired + QByteArray(4096, '\xFF') << 0 << false << true;
    QTest::newRow("first byte changed") << image(0) << 0 << false << false;
    QTest::newRow("a byte in the information block changed") << image(430) << 0 << false << false;
    // The last index is 402611. This row would wrongly pass if the comparison stopped one byte
    // early.
    QTest::newRow("last byte changed") << image(desired.size() - 1) << 0 << false << false;
    // The tool reports success with 402611 bytes, so only the comparison can notice the missing
    // one.
    QTest::newRow("upload cut short") << desired.left(desired.size() - 1) << 0 << false << false;
    // The flash holds the right bytes, but an upload that ended with 74 must not count as a match.
    QTest::newRow("upload fails") << desired << 74 << false << false;
    QTest::newRow("upload writes nothing") << desired << 0 << true << false;
}

void TestTransfer::upload_and_compare() {
    QFETCH(QByteArray, flash);
    QFETCH(int, exit_code);
    QFETCH(bool, writes_nothing);
    QFETCH(bool, same);

    const QByteArray desired = image();
    // The expected call below spells out this number, so a change in the generated image shows
    // here first.
    QCOMPARE(desired.size(), 402612);
    dfu_test::write_file(desired_path(), desired);
    // A copy left by an earlier verification must not pass for this one.
    dfu_test::write_file(upload_path(), desired);
    FakeDfuUtil fake;
    fake.set_flash(flash);
    fake.set_exit("upload_fw", exit_code);
    if (writes_nothing) {
        fake.set_upload_writes_nothing("upload_fw");
    }

    const DFU::VerifyResult verified =
        DFU::verify_FW_on_device(unit, desired_path(), upload_path());
    QCOMPARE(verified.matches, same);
    // The exit code tells the two kinds of failure apart: 0 with no match means that the bytes
    // differ or are missing, 74 means that the upload itself failed.
    QCOMPARE(verified.upload_exit_code, exit_code);
    // The short form must agree with the detailed one. It runs its own upload, which is why two
    // equal calls are expected below.
    QCOMPARE(DFU::upload_and_compare_FW_bin(unit, desired_path(), upload_path()), same);
    const QString call = "-d 0483 -a 0 -s 0x08000000:402612 -U " + upload_path() + names_unit;
    QCOMPARE(fake.calls(), QStringList({call, call}));
}

void TestTransfer::unusable_desired_image_runs_no_command_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << false;
    QTest::newRow("empty") << true;
}

void TestTransfer::unusable_desired_image_runs_no_command() {
    QFETCH(bool, exists);
    if (exists) {
        dfu_test::write_file(desired_path(), {});
    }
    FakeDfuUtil fake;
    fake.set_flash(image());

    QVERIFY(!DFU::upload_and_compare_FW_bin(unit, desired_path(), upload_path()));
    // No upload was started, so 0 is only the initial value here. A caller has to look at matches
    // and not at the exit code alone.
    QCOMPARE(DFU::verify_FW_on_device(unit, desired_path(), upload_path()).upload_exit_code, 0);
    QCOMPARE(fake.calls(), QStringList());
}

void TestTransfer::compare_FW_bin_files_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("first_exists");
    QTest::addColumn<bool>("second_exists");
    QTest::addColumn<bool>("same");

    const QByteArray bytes = image().left(5000);
    QByteArray changed = bytes;
    // Flips the lowest bit of one byte in the middle, the smallest difference there can be, while
    // the size stays equal.
    changed[2500] = char(changed[2500] ^ 0x01);
    QTest::newRow("identical") << bytes << bytes << true << true << true;
    QTest::newRow("one bit differs") << bytes << changed << true << true << false;
    QTest::newRow("second longer") << bytes << bytes + 'x' << true << true << false;
    QTest::newRow("second shorter") << bytes << bytes.chopped(1) << true << true << false;
    // Two empty files have equal content but do not count as the same, so an empty image can never
    // be confirmed by an empty upload. Two missing files are treated alike.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true << true << false;
    QTest::newRow("first missing") << bytes << bytes << false << true << false;
    QTest::newRow("second missing") << bytes << bytes << true << false << false;
    QTest::newRow("both missing") << bytes << bytes << false << false << false;
}

void TestTransfer::compare_FW_bin_files() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, first_exists);
    QFETCH(bool, second_exists);
    QFETCH(bool, same);

    QTemporaryDir dir;
    const QString first_path = dir.filePath("first.bin");
    const QString second_path = dir.filePath("second.bin");
    if (first_exists) {
        dfu_test::write_file(first_path, first);
    }
    if (second_exists) {
        dfu_test::write_file(second_path, second);
    }
    QCOMPARE(DFU::compare_FW_bin_files(first_path, second_path), same);
}

void TestTransfer::size_of_binary_file_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("image") << "image.bin" << 402612;
    QTest::newRow("empty") << "empty.bin" << 0;
    // Missing gives -1 and empty gives 0, so a caller that needs a usable image has to reject
    // both.
    QTest::newRow("missing") << "missing.bin" << -1;
    // The name resolves to the temporary folder itself, which exists but is not a file.
    QTest::newRow("directory") << "." << -1;
}

void TestTransfer::size_of_binary_file() {
    QFETCH(QString, name);
    QFETCH(int, size);

    QTemporaryDir dir;
    dfu_test::write_file(dir.filePath("image.bin"), image());
    dfu_test::write_file(dir.filePath("empty.bin"), {});
    QCOMPARE(DFU::size_of_binary_file(dir.filePath(name)), size);
}

void TestTransfer::upload_range_is_the_byte_count_data() {
    QTest::addColumn<int>("byte_count");
    QTest::addColumn<int>("exit_code");
    QTest::newRow("one byte") << 1 << 0;
    QTest::newRow("information block") << 2048 << 0;
    QTest::newRow("failing tool") << 402612 << 74;
}

void TestTransfer::upload_range_is_the_byte_count() {
    QFETCH(int, byte_count);
    QFETCH(int, exit_code);

    FakeDfuUtil fake;
    fake.set_flash(image());
    fake.set_exit("upload_fw", exit_code);
    // The count goes into the range as a decimal number: 2048 becomes 0x08000000:2048. The tool's
    // exit code is returned unchanged.
    QCOMPARE(DFU::upload_FW_from_device(unit, upload_path(), byte_count), exit_code);
    QCOMPARE(fake.calls(),
             QStringList{
                 QString("-d 0483 -a 0 -s 0x08000000:%1 -U %2").arg(byte_count).arg(upload_path()) +
                 names_unit});
    // After a failure the content of the target file is not promised, so it is compared only on
    // success.
    if (exit_code == 0) {
        QCOMPARE(dfu_test::read_file(upload_path()), image().left(byte_count));
    }
}

void TestTransfer::download_returns_the_exit_code_data() {
    QTest::addColumn<int>("exit_code");
    QTest::newRow("success") << 0;
    QTest::newRow("failure") << 74;
}

void TestTransfer::download_returns_the_exit_code() {
    QFETCH(int, exit_code);

    dfu_test::write_file(desired_path(), image());
    FakeDfuUtil fake;
    fake.set_exit("download", exit_code);
    LogCapture log;
    QCOMPARE(DFU::download_FW_to_device(unit, desired_path()), exit_code);

    // The proven bytes go to dfu-util sealed, as a descriptor, never the file at the path.
    QCOMPARE(sealed_named(fake.calls()),
             QStringList{"-d 0483 -a 0 -s 0x08000000:leave -D /dev/fd/N" + names_unit});
    // With exit code 74 the fake has taken no image, hence the empty array.
    QCOMPARE(fake.downloaded(), exit_code == 0 ? image() : QByteArray());
    const QString arguments = "(\"-d\", \"0483\", \"-a\", \"0\", \"-s\", \"0x08000000:leave\", "
                              "\"-D\", \"/dev/fd/N\", \"-S\", \"206D32A3524E\", \"-p\", \"1-1.2\")";
    // The start is logged in both rows, the exit only when it is not 0. The line break in the
    // tool's output appears as \n because QDebug escapes strings.
    QStringList expected{"Info: Start  \"" + fake.dir() + "/dfu-util\" " + arguments};
    if (exit_code != 0) {
        expected << QString("Info: Exit with %1 from \"%2/dfu-util\" %3 returned: "
                            "\"Opening DFU capable USB device...\\n\"")
                        .arg(exit_code)
                        .arg(fake.dir(), arguments);
    }
    QCOMPARE(sealed_named(log.lines()), expected);
}

// A racer replaces the image the moment dfu-util starts, after the program's last proof and
// before the tool opens anything: the unit still receives the proven bytes.
void TestTransfer::image_swapped_after_its_proof_is_never_written() {
    dfu_test::write_file(desired_path(), image());
    const QString swapped = Files::working_path("swapped.bin");
    // Differs from the desired image in byte 1000 only, so the size gives no hint of the exchange.
    dfu_test::write_file(swapped, image(1000));
    FakeDfuUtil fake;
    fake.set_swap("download", swapped, desired_path());
    LogCapture log;

    const DFU::DownloadOutcome outcome = DFU::download_FW_judged(unit, desired_path());
    QCOMPARE(outcome.image, Files::Proof::proven);
    QCOMPARE(outcome.run.exit_code, 0);
    // Without this check the test could pass although no swap took place.
    QCOMPARE(dfu_test::read_file(desired_path()), image(1000)); // the racer struck
    QCOMPARE(fake.downloaded(), image());
    // This name belongs to this test alone. If the swap has already moved the file away, remove()
    // just returns false.
    QFile::remove(swapped);
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "test_transfer.moc"
