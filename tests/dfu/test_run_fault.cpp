// Whose fault a failed dfu-util 0.11 run was, from its standard error as it words it.

#include "run_fault.h"

#include <QtTest>

// The table shows that the wording decides, not the exit code alone: 74 occurs with a full disk,
// an unwritable file, a busy interface, a lost unit and a failed one.
class TestRunFault : public QObject {
    Q_OBJECT

private slots:
    // The column error holds what dfu-util wrote to standard error, and start_error holds why it
    // could not be started. In these rows at most one of them has text.
    void classifies_the_failure_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("start_error");
        QTest::addColumn<DFU::RunFault>("fault");

        const QString opening = "dfu-util: Warning: Invalid DFU suffix signature\n";
        QTest::newRow("success") << 0 << opening << QString() << DFU::RunFault::none;
        // Exit code 0 wins over the text, so a message that would otherwise mean a full disk is
        // ignored.
        QTest::newRow("success, even with a word of a full disk")
            << 0 << "No space left on device" << QString() << DFU::RunFault::none;

        QTest::newRow("read-back: disk full")
            << 74 << "dfu-util: Could not write 2048 bytes to file 3: No space left on device\n"
            << QString() << DFU::RunFault::disk_full;
        QTest::newRow("read-back: quota")
            << 74 << "dfu-util: Could not write 2048 bytes to file 3: Disk quota exceeded\n"
            << QString() << DFU::RunFault::disk_full;
        // Exit code 73 also occurs below with a read-only folder. "No such file or directory"
        // against "Read-only file system" makes the difference between missing and unwritable.
        QTest::newRow("upload target cannot be made: folder gone")
            << 73
            << "dfu-util: Cannot open file /tmp/upgrade_Ab12Cd/uploaded_OTP.bin for writing: "
               "No such file or directory\n"
            << QString() << DFU::RunFault::working_files_missing;
        QTest::newRow("image to write gone")
            << 66
            << "dfu-util: Could not open file /tmp/upgrade_Ab12Cd/firmware.bin for reading: No "
               "such file or directory\n"
            << QString() << DFU::RunFault::working_files_missing;
        QTest::newRow("dfu-util itself gone")
            << -1 << QString() << "execve: No such file or directory"
            << DFU::RunFault::working_files_missing;
        // Both this row and the one before have exit code -1 and a start error, but only the
        // missing file is classified here. A refused start gives none, although the run did fail,
        // so none does not by itself mean success.
        QTest::newRow("dfu-util may not run (noexec): the listing tells")
            << -1 << QString() << "execve: Permission denied" << DFU::RunFault::none;
        QTest::newRow("upload target refused: read-only folder")
            << 73
            << "dfu-util: Cannot open file /tmp/upgrade_Ab12Cd/uploaded_FW.bin for writing: "
               "Read-only file system\n"
            << QString() << DFU::RunFault::file_unwritable;
        QTest::newRow("read-back: I/O error of the disk")
            << 74 << "dfu-util: Could not write 2048 bytes to file 3: Input/output error\n"
            << QString() << DFU::RunFault::file_unwritable;

        // The harmless suffix warning comes first, so the cause has to be found anywhere in the
        // text and not just at its start.
        QTest::newRow("claimed by another program")
            << 74 << opening + "dfu-util: Cannot claim interface - LIBUSB_ERROR_BUSY\n"
            << QString() << DFU::RunFault::interface_busy;
        QTest::newRow("claimed by another program, numbered")
            << 74 << "dfu-util: Cannot claim interface 0: LIBUSB_ERROR_BUSY\n"
            << QString() << DFU::RunFault::interface_busy;

        // The cause stands in the first line and a general "Error during download" follows, so the
        // last line alone would not tell a lost unit from a failed one.
        QTest::newRow("unit left during the write")
            << 74
            << "dfu-util: dfuse_download: libusb_control_transfer returned -4 "
               "(LIBUSB_ERROR_NO_DEVICE)\ndfu-util: Error during download\n"
            << QString() << DFU::RunFault::unit_lost;
        QTest::newRow("unit gone before the run")
            << 74 << "dfu-util: No DFU capable USB device available\n"
            << QString() << DFU::RunFault::unit_lost;
        QTest::newRow("stall")
            << 74
            << "dfu-util: dfuse_upload: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)\n"
            << QString() << DFU::RunFault::unit_failed;
        // With neither a message nor a start error there is no cause to name, and the failure is
        // put down to the unit.
        QTest::newRow("killed after its time")
            << -1 << QString() << QString() << DFU::RunFault::unit_failed;
    }

    void classifies_the_failure() {
        QFETCH(int, exit_code);
        QFETCH(QString, error);
        QFETCH(QString, start_error);
        QFETCH(DFU::RunFault, fault);
        // Only these three fields are set; the others keep their defaults, so the result cannot
        // depend on the normal output.
        DFU::CommandResult result;
        result.exit_code = exit_code;
        result.error = error;
        result.start_error = start_error;
        QCOMPARE(DFU::classify_run_fault(result), fault);
    }
};

QTEST_GUILESS_MAIN(TestRunFault)
#include "test_run_fault.moc"
