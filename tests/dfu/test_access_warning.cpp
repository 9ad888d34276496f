// Recognising dfu-util 0.11's warning that it may not open the bootloader.

#include "access_warning.h"

#include <QtTest>

// Each row pairs a text from dfu-util's standard error with the verdict that
// DFU::is_access_warning() must return. The rows that expect false differ from the real warning in
// one part or lack it altogether, so a looser match would turn one of them red.
class TestAccessWarning : public QObject {
    Q_OBJECT

private slots:
    void recognises_the_warning_data() {
        QTest::addColumn<QString>("error_text");
        QTest::addColumn<bool>("expected");

        // Kept without a line end, so that the rows can use it bare, with a newline, or in the
        // middle of other lines.
        const QString warning =
            "dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)";
        QTest::newRow("the warning alone") << warning + "\n" << true;
        QTest::newRow("without a line end") << warning << true;
        QTest::newRow("another devnum")
            << "dfu-util: Cannot open DFU device 0483:df11 found on devnum 112 "
               "(LIBUSB_ERROR_ACCESS)\n"
            << true;
        QTest::newRow("among other warnings")
            << "dfu-util: Warning: Invalid DFU suffix signature\n" + warning +
                   "\ndfu-util: No DFU capable USB device available\n"
            << true;
        // This row also lacks the "dfu-util: " prefix, so the match may depend neither on the
        // prefix nor on the case of the hexadecimal digits.
        QTest::newRow("upper-case hexadecimal")
            << "Cannot open DFU device 0483:DF11 found on devnum 7 (LIBUSB_ERROR_ACCESS)" << true;

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a suffix warning")
            << "dfu-util: Warning: Invalid DFU suffix signature\n"
               "dfu-util: A valid DFU suffix will be required in a future dfu-util release\n"
            << false;
        // The error code is the same, but the device is 1d50:6017 and not 0483:df11.
        QTest::newRow("another device may not be opened")
            << "dfu-util: Cannot open DFU device 1d50:6017 found on devnum 3 "
               "(LIBUSB_ERROR_ACCESS)\n"
            << false;
        // Device and wording match here; only the libusb error code tells this line from the
        // warning.
        QTest::newRow("opening failed for another reason")
            << "dfu-util: Cannot open DFU device 0483:df11 found on devnum 5 "
               "(LIBUSB_ERROR_NO_DEVICE)\n"
            << false;
        QTest::newRow("a transfer error")
            << "dfu-util: dfuse_download: libusb_control_transfer returned -4 "
               "(LIBUSB_ERROR_NO_DEVICE)\ndfu-util: Error during download\n"
            << false;
        // The number after "devnum" is required: without it the line is not accepted, though all
        // the rest agrees.
        QTest::newRow("no devnum")
            << "dfu-util: Cannot open DFU device 0483:df11 found on devnum (LIBUSB_ERROR_ACCESS)"
            << false;
    }

    void recognises_the_warning() {
        QFETCH(QString, error_text);
        QFETCH(bool, expected);
        QCOMPARE(DFU::is_access_warning(error_text), expected);
    }
};

QTEST_GUILESS_MAIN(TestAccessWarning)
#include "test_access_warning.moc"
