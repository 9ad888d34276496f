// Debian's dfu-util against the virtual unit: what the upgrade tool will see of a unit.

#include "vunit_bench.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString serial_1 = "206D32A3524E";
const QString serial_2 = "3A7F21B04C19";
const QStringList alternate_names = {
    "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
    "@Option Bytes  /0x1FFFC000/01*016 e",
    "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
    "@Device Feature/0xFFFF0000/01*004 e",
};
constexpr quint32 flash = 0x08000000;
constexpr quint32 otp = 0x1FFF7800;
constexpr int short_return_ms = 1000; // long enough to see the unit gone, even on a busy machine

// "serial/alt/name" for each listed line, after checking the line's fixed parts.
QStringList listed_alternates(const QStringList& lines) {
    static const QRegularExpression line_form(
        R"re(^Found DFU: \[0483:df11\] ver=2200, devnum=\d+, cfg=1, intf=0, path="1-\d", )re"
        R"re(alt=(\d), name="([^"]*)", serial="([^"]*)"$)re");
    QStringList found;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = line_form.match(line);
        if (!match.hasMatch())
            return {"malformed: " + line};
        found << match.captured(3) + "/" + match.captured(1) + "/" + match.captured(2);
    }
    found.sort();
    return found;
}

QStringList expected_alternates(const QString& serial, int count) {
    QStringList expected;
    for (int alt = 0; alt < count; ++alt)
        expected << serial + "/" + QString::number(alt) + "/" + alternate_names[alt];
    return expected;
}

} // namespace

class TestVunitDfuUtil : public QObject {
    Q_OBJECT

private:
    // A unit made with `image` in its flash and an OTP block of type 3, that answers the leave
    // unless `extra` says otherwise.
    void make_unit(VunitBench& bench, const QByteArray& image, const QStringList& extra = {}) {
        QVERIFY(bench.write_file("image.bin", image));
        QStringList arguments = {
            "make", "--firmware",        bench.file("image.bin"),         "--otp-type",
            "3",    "--return-delay-ms", QString::number(short_return_ms)};
        if (!extra.contains("--leave"))
            arguments << "--leave"
                      << "answers";
        const auto made = bench.vunit(arguments + extra);
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
    }

    // The lines of `text` after the last progress bar (dfu-util starts each bar with \r).
    static QStringList closing_lines(const QString& text) {
        QStringList lines = text.mid(text.lastIndexOf('\r') + 1).split('\n');
        lines.removeFirst(); // the bar
        lines.removeAll(QString());
        return lines;
    }

    VunitBench::Run download_with_leave(VunitBench& bench, const QByteArray& image) {
        bench.write_file("download.bin", image);
        return bench.dfu_util(
            {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D", bench.file("download.bin")});
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
    }

    void listing_data() {
        QTest::addColumn<QStringList>("second_make"); // empty: one unit
        QTest::addColumn<QStringList>("first_make_extra");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("one unit, four alternates")
            << QStringList() << QStringList() << expected_alternates(serial_1, 4);
        QTest::newRow("three alternates")
            << QStringList() << QStringList{"--alts", "3"} << expected_alternates(serial_1, 3);
        QTest::newRow("two units")
            << QStringList{"make", "--unit", "2", "--otp-type", "3"} << QStringList()
            << (expected_alternates(serial_1, 4) + expected_alternates(serial_2, 4));
        QTest::newRow("serial cannot be read") << QStringList{"fault", "no-serial"} << QStringList()
                                               << expected_alternates("UNKNOWN", 4);
    }

    void listing() {
        QFETCH(QStringList, second_make);
        QFETCH(QStringList, first_make_extra);
        QFETCH(QStringList, expected);
        VunitBench bench;
        make_unit(bench, pattern_image(4096, 1), first_make_extra);
        if (!second_make.isEmpty())
            QCOMPARE(bench.vunit(second_make).exit_code, 0);

        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(listed_alternates(bench.listing()), sorted);
    }

    void no_unit_on_the_bus() {
        VunitBench bench;
        QVERIFY(bench.listing().isEmpty()); // no unit directory at all

        make_unit(bench, pattern_image(4096, 1));
        QCOMPARE(bench.vunit({"detach"}).exit_code, 0);
        QVERIFY(bench.listing().isEmpty());
        QVERIFY(bench.upload(2, otp, 512).isNull());

        QCOMPARE(bench.vunit({"attach"}).exit_code, 0);
        QCOMPARE(bench.listing().size(), 4);
    }

    void uploads_return_what_the_unit_was_made_with_data() {
        QTest::addColumn<QStringList>("otp_option");
        QTest::addColumn<QByteArray>("expected_otp");
        QTest::addColumn<int>("image_size");

        QByteArray otp_file = pattern_image(512, 7);
        QTest::newRow("OTP from a file") << QStringList{"--otp", "otp.bin"} << otp_file << 402612;

        // Marker 0x01234711, type 3, reserved FF FF FF, eight zero payload bytes, blank rest.
        QByteArray type_3 = QByteArray::fromHex("1147230103ffffff0000000000000000");
        type_3.append(512 - 16, char(0xff));
        QTest::newRow("OTP of type 3") << QStringList{"--otp-type", "3"} << type_3 << 402612;
        QTest::newRow("blank OTP, image shorter than the information read")
            << QStringList{"--otp-blank"} << QByteArray(512, char(0xff)) << 1000;
    }

    void uploads_return_what_the_unit_was_made_with() {
        QFETCH(QStringList, otp_option);
        QFETCH(QByteArray, expected_otp);
        QFETCH(int, image_size);
        VunitBench bench;
        const QByteArray image = pattern_image(image_size, 3);
        QVERIFY(bench.write_file("image.bin", image));
        QVERIFY(bench.write_file("otp.bin", pattern_image(512, 7)));
        if (otp_option.first() == "--otp")
            otp_option.last() = bench.file(otp_option.last());
        QCOMPARE(
            bench.vunit(QStringList{"make", "--firmware", bench.file("image.bin")} + otp_option)
                .exit_code,
            0);

        QCOMPARE(bench.upload(2, otp, 512), expected_otp);
        // The first 2048 bytes of flash: the image, then erased flash where it ends.
        QByteArray information = image.left(2048);
        information.append(2048 - information.size(), char(0xff));
        QCOMPARE(bench.upload(0, flash, 2048), information);
        QCOMPARE(bench.upload(0, flash, image_size), image);
    }

    void download_with_leave_then_upload_compares_equal() {
        VunitBench bench;
        const QByteArray old_image = pattern_image(600000, 1);
        make_unit(bench, old_image);
        const QByteArray image = pattern_image(402612, 2);

        const auto downloaded = download_with_leave(bench, image);
        QVERIFY2(downloaded.exit_code == 0, qPrintable(downloaded.output));
        QVERIFY(bench.listing().isEmpty()); // started its firmware, gone from the bus
        QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));

        QCOMPARE(bench.upload(0, flash, image.size()), image);
        // Erasing goes by sector: the rest of the image's last sector (0x08060000 to 0x0807FFFF)
        // is blank, the sector after it still holds the old image.
        QCOMPARE(bench.upload(0, flash + 402612, 100), QByteArray(100, char(0xff)));
        QCOMPARE(bench.upload(0, flash + 0x80000, 100), old_image.mid(0x80000, 100));
    }

    void leave_behaviours_data() {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QStringList>("closing_output");
        QTest::addColumn<QStringList>("closing_error");

        const QStringList suffix_warnings = {
            "dfu-util: Warning: Invalid DFU suffix signature",
            "dfu-util: A valid DFU suffix will be required in a future dfu-util release"};
        const QStringList written = {"Download done.", "File downloaded successfully",
                                     "Submitting leave request..."};
        QTest::newRow("answers") << "answers" << 0
                                 << (written + QStringList{"Transitioning to dfuMANIFEST state"})
                                 << suffix_warnings;
        QTest::newRow("reset before the status")
            << "reset-before-status" << 74 << written
            << (suffix_warnings + QStringList{"dfu-util: Error during download get_status"});
        QTest::newRow("reset before the acknowledgement")
            << "reset-before-ack" << 74 << written
            << (suffix_warnings +
                QStringList{"dfu-util: dfuse_download: libusb_control_transfer returned -9 "
                            "(LIBUSB_ERROR_PIPE)",
                            "dfu-util: Error during download"});
    }

    // However the unit takes the leave, the whole image is written and it leaves the bus, to
    // come back after its return delay; only what dfu-util says and its exit code differ.
    void leave_behaviours() {
        QFETCH(QString, leave);
        QFETCH(int, exit_code);
        QFETCH(QStringList, closing_output);
        QFETCH(QStringList, closing_error);
        VunitBench bench;
        make_unit(bench, pattern_image(300000, 1), {"--leave", leave});
        QVERIFY(bench.vunit({"status"}).output.contains("leave " + leave + ", timing fast"));
        const QByteArray image = pattern_image(402612, 2);
        bench.write_file("download.bin", image);

        const auto downloaded = bench.dfu_util_apart(
            {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D", bench.file("download.bin")});
        QCOMPARE(downloaded.exit_code, exit_code);
        QCOMPARE(closing_lines(downloaded.output), closing_output);
        QCOMPARE(downloaded.error.split('\n', Qt::SkipEmptyParts), closing_error);
        QVERIFY(bench.listing().isEmpty());
        QCOMPARE(bench.dump_flash(image.size()), image);

        QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));
        QCOMPARE(bench.upload(0, flash, image.size()), image);
    }

    // A unit swapped in keeps the old one's leave and timing unless the swap names its own.
    void swap_keeps_the_profiles_unless_given() {
        VunitBench bench;
        make_unit(bench, pattern_image(4096, 1),
                  {"--leave", "reset-before-ack", "--timing", "stm32f4-max"});
        QCOMPARE(bench.vunit({"swap", "--otp-type", "3"}).exit_code, 0);
        QVERIFY(
            bench.vunit({"status"}).output.contains("leave reset-before-ack, timing stm32f4-max"));
        QCOMPARE(bench
                     .vunit({"swap", "--otp-type", "3", "--serial", "0123456789AB", "--leave",
                             "answers"})
                     .exit_code,
                 0);
        QVERIFY(bench.vunit({"status"}).output.contains("leave answers, timing stm32f4-max"));
        QCOMPARE(bench.vunit({"swap", "--otp-type", "3", "--timing", "slow"}).exit_code, 2);
    }

    void stalled_download_block_data() {
        QTest::addColumn<int>("after_bytes");
        QTest::addColumn<int>("written");
        QTest::newRow("the information block only") << 2048 << 2048;
        QTest::newRow("midway, within a block") << 100000 << 98304;
    }

    // A block refused midway: the unit stays in its bootloader, half written, with the blocks
    // before the stall (the first, holding the information block) in place and the rest erased.
    void stalled_download_block() {
        QFETCH(int, after_bytes);
        QFETCH(int, written);
        VunitBench bench;
        make_unit(bench, pattern_image(300000, 1));
        const QByteArray image = pattern_image(300000, 2);
        QCOMPARE(
            bench.vunit({"fault", "stall-download", "--after-bytes", QString::number(after_bytes)})
                .exit_code,
            0);

        const auto stalled = download_with_leave(bench, image);
        QCOMPARE(stalled.exit_code, 74);
        QVERIFY2(stalled.output.contains(
                     "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)\n"
                     "dfu-util: Error during download\n"),
                 qPrintable(stalled.output));
        QVERIFY(!stalled.output.contains("File downloaded successfully"));
        QCOMPARE(bench.listing().size(), 4);
        QByteArray expected = image.left(written);
        expected.append(image.size() - written, char(0xff));
        QCOMPARE(bench.dump_flash(image.size()), expected);

        // Used up: the next download writes the whole image.
        QCOMPARE(download_with_leave(bench, image).exit_code, 0);
        QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));
        QCOMPARE(bench.dump_flash(image.size()), image);
    }

    // Each flash upload request answered late: the read moves on, slowly, and comes back whole;
    // the OTP is not slowed and uses none of the fault's uses.
    void slow_upload_keeps_moving() {
        VunitBench bench;
        const QByteArray image = pattern_image(20000, 1);
        make_unit(bench, image);
        QCOMPARE(
            bench.vunit({"fault", "slow-upload", "--delay-ms", "150", "--times", "12"}).exit_code,
            0);

        QVERIFY(!bench.upload(2, otp, 512).isNull());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(bench.upload(0, flash, image.size()), image); // 10 requests
        QVERIFY(timer.elapsed() >= 10 * 150);
        QVERIFY2(bench.vunit({"status"})
                     .output.contains("flash uploads answered after 150 ms, 2 more time(s)"),
                 qPrintable(bench.vunit({"status"}).output));
    }

    // A read that stops: dfu-util hangs with what came before the freeze in its file, the unit
    // stays on the bus, and once dfu-util is killed reads within the limit still work.
    void frozen_upload_makes_no_progress() {
        VunitBench bench;
        const QByteArray image = pattern_image(40000, 1);
        make_unit(bench, image);
        QCOMPARE(bench.vunit({"fault", "freeze-upload", "--after-bytes", "9000"}).exit_code, 0);

        QProcess reader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELANTO_VUNIT_DIR", bench.unit_dir());
        env.insert("LD_LIBRARY_PATH", VunitBench::tools_dir());
        reader.setProcessEnvironment(env);
        const QString target = bench.file("frozen.bin");
        reader.start(qEnvironmentVariable("VELANTO_DFU_UTIL", "/usr/bin/dfu-util"),
                     {"-d", "0483", "-a", "0", "-s", "0x08000000:40000", "-U", target});
        QVERIFY(reader.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), qint64(4 * 2048), 10000);
        // dfu-util's own transfer time-out is 5 s: well past it, still no progress.
        QVERIFY(!reader.waitForFinished(6000));
        QCOMPARE(QFileInfo(target).size(), qint64(4 * 2048));
        QCOMPARE(bench.listing().size(), 4);
        reader.kill();
        QVERIFY(reader.waitForFinished());

        QCOMPARE(bench.upload(0, flash, 2048), image.left(2048));
    }

    void programming_without_erase_data() {
        QTest::addColumn<bool>("only_clears_bits");
        QTest::newRow("a byte needs a bit set") << false;
        QTest::newRow("every byte only clears bits") << true;
    }

    // Flash can only clear bits: with erase commands ignored, a download onto the old image must
    // fail unless it only clears bits, and a failure is never reported as success.
    void programming_without_erase() {
        QFETCH(bool, only_clears_bits);
        VunitBench bench;
        const QByteArray old_image = pattern_image(100000, 1);
        make_unit(bench, old_image);
        QByteArray image = pattern_image(100000, 2);
        if (only_clears_bits)
            for (int i = 0; i < image.size(); ++i)
                image[i] = char(image[i] & old_image[i]);
        QCOMPARE(bench.vunit({"fault", "ignore-erase"}).exit_code, 0);

        const auto downloaded = download_with_leave(bench, image);
        if (only_clears_bits) {
            QVERIFY2(downloaded.exit_code == 0, qPrintable(downloaded.output));
            QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));
            QCOMPARE(bench.dump_flash(image.size()), image);
            return;
        }
        QVERIFY(downloaded.exit_code != 0);
        QVERIFY2(downloaded.output.contains("dfuERROR, status(6)"), qPrintable(downloaded.output));
        QCOMPARE(bench.listing().size(), 4); // it did not leave: still in its bootloader

        // The error state outlives the process; the next dfu-util clears it and reads on.
        QCOMPARE(bench.vunit({"fault", "clear"}).exit_code, 0);
        const auto read = bench.dfu_util(
            {"-d", "0483", "-a", "0", "-s", "0x08000000:16", "-U", bench.file("after_error.bin")});
        QVERIFY2(read.exit_code == 0, qPrintable(read.output));
        QVERIFY(read.output.contains("Clearing status"));
    }

    void unit_vanishing_mid_download_leaves_half_written_flash() {
        VunitBench bench;
        make_unit(bench, pattern_image(300000, 1));
        const QByteArray image = pattern_image(300000, 2);
        const int written = 100000;
        QCOMPARE(
            bench.vunit({"fault", "vanish", "--after-bytes", QString::number(written)}).exit_code,
            0);

        const auto downloaded = download_with_leave(bench, image);
        QVERIFY(downloaded.exit_code != 0);
        QVERIFY(bench.listing().isEmpty());
        QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));

        // Every sector was erased before the writing began; the writing stopped after `written`.
        const QByteArray flash_now = bench.upload(0, flash, image.size());
        QCOMPARE(flash_now.size(), image.size());
        QCOMPARE(flash_now.left(written), image.left(written));
        QCOMPARE(flash_now.mid(written), QByteArray(image.size() - written, char(0xff)));

        // The fault was used up: the next download goes through.
        QCOMPARE(download_with_leave(bench, image).exit_code, 0);
        QVERIFY(bench.wait_for_units(4, short_return_ms + 5000));
        QCOMPARE(bench.upload(0, flash, image.size()), image);
    }

    void otp_read_fails_while_stalled_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::newRow("stalled pipe") << QStringList{"fault", "stall", "--times", "1"};
        QTest::newRow("time-out") << QStringList{"fault",      "stall", "--error", "timeout",
                                                 "--delay-ms", "50",    "--times", "1"};
    }

    void otp_read_fails_while_stalled() {
        QFETCH(QStringList, fault);
        VunitBench bench;
        const QByteArray image = pattern_image(4096, 1);
        make_unit(bench, image);
        QCOMPARE(bench.vunit(fault).exit_code, 0);

        QCOMPARE(bench.upload(0, flash, 2048), image.left(2048)); // other alternates unaffected
        QVERIFY(bench.upload(2, otp, 512).isNull());
        QCOMPARE(bench.upload(2, otp, 512).left(5), QByteArray::fromHex("1147230103"));
    }

    void corrupted_read_changes_one_byte() {
        VunitBench bench;
        const QByteArray image = pattern_image(8192, 1);
        make_unit(bench, image);
        QCOMPARE(bench.vunit({"fault", "corrupt-read", "--address", "0x08001234", "--xor", "0x40"})
                     .exit_code,
                 0);

        const QByteArray read = bench.upload(0, flash, image.size());
        QCOMPARE(read.size(), image.size());
        QByteArray expected = image;
        expected[0x1234] = char(expected[0x1234] ^ 0x40);
        QCOMPARE(read, expected);
        QCOMPARE(bench.dump_flash(image.size()), image); // the flash itself is intact
    }

    void second_unit_appears() {
        VunitBench bench;
        make_unit(bench, pattern_image(4096, 1));
        QCOMPARE(bench.vunit({"fault", "second-unit", "--after-runs", "1"}).exit_code, 0);

        QCOMPARE(listed_alternates(bench.listing()), expected_alternates(serial_1, 4));
        QStringList both = expected_alternates(serial_1, 4) + expected_alternates(serial_2, 4);
        both.sort();
        QCOMPARE(listed_alternates(bench.listing()), both);
        // dfu-util itself refuses to pick one of two units.
        QVERIFY(bench.upload(2, otp, 512).isNull());
    }
};

QTEST_GUILESS_MAIN(TestVunitDfuUtil)
#include "test_vunit_dfu_util.moc"
