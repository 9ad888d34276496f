#include "carried_files.h"
#include "desired_firmware.h"
#include "dfu_test_files.h"
#include "firmware_image.h"
#include "log_capture.h"

#include <QtTest>

// The desired information is cached for the whole process, so this test owns a process.
namespace {

QByteArray image_with_revision(const QString& revision) {
    ImageGen::FirmwareOptions options;
    options.info.revision = revision;
    return ImageGen::firmware_image(options);
}

} // namespace

class TestDesiredFirmware : public QObject {
    Q_OBJECT
private slots:
    void desired_FW_Info_is_read_once();
};

void TestDesiredFirmware::desired_FW_Info_is_read_once() {
    const QString path = Files::working_path(Files::desired_FW_fileName_bin);
    dfu_test::write_file(path, image_with_revision("C2"));
    const QStringList read_line{"Debug: Reading desired FW_Info from  \"" + path + "\""};

    LogCapture log;
    const Device::FW_Info& first = DFU::desired_FW_Info();
    QCOMPARE(log.lines(), read_line);
    QVERIFY(first.valid);
    QCOMPARE(first.product.type, Device::MORV);
    QCOMPARE(first.name, QString("KAL40"));
    QCOMPARE(first.revision, QString("C2"));
    QCOMPARE(int(first.details.size()), 9);

    // A changed image on disk is read by the explicit reader but not by the cache.
    dfu_test::write_file(path, image_with_revision("C3"));
    log.clear();
    QCOMPARE(DFU::read_FW_Info_from_desired_FW().revision, QString("C3"));
    QCOMPARE(log.lines(), read_line);

    log.clear();
    const Device::FW_Info& second = DFU::desired_FW_Info();
    QCOMPARE(&second, &first);
    QCOMPARE(second.revision, QString("C2"));
    QCOMPARE(log.lines(), QStringList());

    // Everyone who needs the image's facts gets them from the one kept reading.
    const DFU::DesiredFirmware firmware = DFU::desired_firmware();
    QCOMPARE(firmware.type, Device::MORV);
    QCOMPARE(firmware.revision, QString("C2"));
    QVERIFY(firmware.valid());
    QCOMPARE(firmware.sha256, Files::carried_sha256(Files::desired_FW_bin));
    QCOMPARE(firmware.size, Files::carried_size(Files::desired_FW_bin));
    QCOMPARE(log.lines(), QStringList());
}

QTEST_GUILESS_MAIN(TestDesiredFirmware)
#include "test_desired_firmware.moc"
