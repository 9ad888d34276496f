/*
 * Qt Test benchmarks of parsing, decoding, comparing and proving. Before the first of them,
 * initTestCase builds one firmware image and one dfu-util listing in memory and writes the image
 * twice to a temporary directory; the benchmarks only read these shared members. The proving
 * benchmarks work on the files in the resource directory instead, the last one through copies in
 * the working directory. Each timed body also checks its result, so a wrong answer fails the
 * benchmark instead of passing as a time.
 */
#include "carried_files.h"
#include "files.h"
#include "firmware_image.h"
#include "fw_info.h"
#include "otp_info.h"
#include "scan.h"
#include "transfer.h"

#include <QtTest>

// The work the device worker repeats: parsing a listing on every poll, decoding what a unit
// returns, and comparing a read-back image with the embedded one.
class BenchDeviceLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_listing_of_one_unit();
    void decode_information_block_of_whole_image();
    void decode_OTP_block();
    void compare_read_back_image();
    void prove_desired_image();
    // Qt Test finds this slot by its _data suffix and runs the function of the same name once for
    // each row it adds.
    void prove_tool_before_a_run_data();
    void prove_tool_before_a_run();

private:
    QTemporaryDir dir;
    QByteArray image;
    QString listing;
};

void BenchDeviceLayer::initTestCase() {
    image = ImageGen::firmware_image();
    listing = "dfu-util 0.11\n\n";
    const char* const names[] = {"@Device Feature/0xFFFF0000/01*004 e",
                                 "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
                                 "@Option Bytes  /0x1FFFC000/01*016 e",
                                 "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg"};
    // The entries count down while the names count up: alt=3 takes names[0], the device feature,
    // and alt=0 takes names[3], the internal flash.
    for (int alt = 3; alt >= 0; --alt) {
        listing += QString("Found DFU: [0483:df11] ver=2200, devnum=12, cfg=1, intf=0, "
                           "path=\"1-1.2\", alt=%1, name=\"%2\", serial=\"206D32A3524E\"\n")
                       .arg(alt)
                       .arg(names[3 - alt]);
    }
    // Two files with equal bytes give the comparison no early difference to stop at. Each QFile
    // closes at the end of its pass, so the data is written out before anything is timed.
    for (const char* name : {"a.bin", "b.bin"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
}

void BenchDeviceLayer::parse_listing_of_one_unit() {
    QBENCHMARK {
        const DFU::ScanResult result = DFU::scan_for_devices(listing);
        QCOMPARE(result.status, 0);
    }
}

void BenchDeviceLayer::decode_information_block_of_whole_image() {
    QBENCHMARK {
        const Device::FW_Info info = Device::make_FW_Info(image);
        QVERIFY(info.valid);
    }
}

void BenchDeviceLayer::decode_OTP_block() {
    // Built outside QBENCHMARK, so that only the decoding is timed.
    const QByteArray block = ImageGen::otp_block();
    QBENCHMARK {
        QVERIFY(Device::make_OTP_Info(block).valid);
    }
}

void BenchDeviceLayer::compare_read_back_image() {
    QBENCHMARK {
        QVERIFY(DFU::compare_FW_bin_files(dir.filePath("a.bin"), dir.filePath("b.bin")));
    }
}

// The files the build put into the resources.
QString carried_file(const QString& name) {
    return QString(VELANTO_RESOURCE_DIR) + "/" + name;
}

void BenchDeviceLayer::prove_desired_image() {
    QBENCHMARK {
        QCOMPARE(Files::prove_file(carried_file("firmware.bin"), Files::desired_FW_bin).proof,
                 Files::Proof::proven);
    }
}

void BenchDeviceLayer::prove_tool_before_a_run_data() {
    QTest::addColumn<bool>("if_changed");
    QTest::newRow("hashed every time") << false;
    QTest::newRow("hashed when changed, unchanged") << true;
}

// The tool and its libusb in the working directory, as the runner proves them.
void BenchDeviceLayer::prove_tool_before_a_run() {
    QFETCH(bool, if_changed);
    for (const Files::ID id : {Files::dfu_util_executable, Files::libusb_library}) {
        const QString name = Files::basename.at(id);
        // QFile::copy refuses to overwrite, so an existing file has to be accepted first; the
        // second data row finds the files that the first one left.
        QVERIFY(QFile::exists(Files::working_path(name)) ||
                QFile::copy(carried_file(name), Files::working_path(name)));
    }
    QBENCHMARK {
        for (const Files::ID id : {Files::dfu_util_executable, Files::libusb_library}) {
            const Files::Proof proof = if_changed ? Files::prove_working_file_if_changed(id)
                                                  : Files::prove_working_file(id).proof;
            QCOMPARE(proof, Files::Proof::proven);
        }
    }
}

QTEST_GUILESS_MAIN(BenchDeviceLayer)
#include "bench_device_layer.moc"
