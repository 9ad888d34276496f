// dfu-util_simulator.sh answers like dfu-util 0.11 with a simulated unit attached.

#include "simulator_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The serial that the prepared configurations with a normal single unit list. "two-units" lists it
// ahead of serial_2, and that order matters because serials_of() keeps the order of the lines.
const QString serial_1 = "206D32A3524E";
const QString serial_2 = "3377385B3233";
// Length in bytes of the firmware images that mkimage() makes, 0x624B4 in hex. The ranges
// "0x08000000:402612" and the last-page addresses in rejectedDownload_data() are written out from
// it, so they must change together.
const int image_size = 402612;
// 1 MiB, the sum of the flash layout in the unit's listing: 4 x 16 KiB + 1 x 64 KiB + 7 x 128 KiB
// = 1024 KiB. Flash therefore ends just below 0x08100000.
const int flash_size = 1024 * 1024;

// Flash and OTP bytes that were never written read as 0xFF, so this is what an upload must return
// for `n` such bytes.
QByteArray erased(int n) {
    return QByteArray(n, '\xff');
}

// A missing or unreadable file gives the same empty array as an empty one. Tests that must tell
// the two apart also ask QFile::exists().
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces an existing file, since WriteOnly truncates. The data is flushed and the file closed
// when `file` goes out of scope, before the caller starts the script that reads it.
bool write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The distinct serials in order of first appearance: the eight lines of "two-units" give two
// entries. A line without a serial field adds an empty string, so a malformed listing fails the
// comparison instead of passing unnoticed.
QStringList serials_of(const QStringList& lines) {
    QStringList serials;
    const QRegularExpression re("serial=\"([^\"]*)\"");
    for (const QString& line : lines) {
        const QString serial = re.match(line).captured(1);
        if (!serials.contains(serial)) {
            serials << serial;
        }
    }
    return serials;
}

// An empty `range` leaves out -s, as for an upload from wherever the bootloader points.
QStringList upload_args(const QString& alt, const QString& range, const QString& path) {
    // The vendor is fixed to the simulated unit's; tests of another vendor build their arguments
    // themselves. `alt` picks the memory: "0" is internal flash, "2" the OTP area.
    QStringList args{"-d", "0483", "-a", alt};
    if (!range.isEmpty()) {
        args << "-s" << range;
    }
    return args << "-U" << path;
}

// Downloads go to internal flash, alternate 0. `range` may carry the ":leave" modifier, which
// makes the unit leave the bootloader after the transfer.
QStringList download_args(const QString& range, const QString& path) {
    return {"-d", "0483", "-a", "0", "-s", range, "-D", path};
}

// dfu-util draws a bar again when the clock's second changes; such a redraw repeats the bar
// before it (with perhaps another percentage) and is dropped here, so that outputs compare.
QByteArray without_clock_redraws(const QByteArray& out) {
    // Group 1 holds the phase and the drawn bar but not the percentage or byte count, which the
    // tail of the pattern swallows up to the next line break or redraw. Two drawings with the same
    // number of "=" thus compare equal even at, say, 20% and 22%.
    static const QRegularExpression bar("\r((Upload|Download|Erase) *\t\\[[ =]*\\])[^\r\n]*");
    const QString text = QString::fromUtf8(out);
    QString kept;
    QString previous;
    int at = 0;
    for (auto it = bar.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Text between two bars, such as "Erase    done.", is copied unchanged; only the bars
        // themselves are candidates for dropping.
        kept += text.mid(at, match.capturedStart() - at);
        // The first drawing of a bar is the one kept, with its percentage. As the phase is part of
        // the comparison, the empty bar that opens "Download" is never taken for a repeat of one
        // from "Erase".
        if (match.captured(1) != previous)
            kept += match.captured(0);
        previous = match.captured(1);
        at = match.capturedEnd();
    }
    // What follows the last bar, or the whole text when there is no bar at all.
    return (kept + text.mid(at)).toUtf8();
}

// dfu-util 0.11's bars for a transfer of 10000 bytes in chunks of 2048.
QByteArray bars_of_10000_bytes(const QByteArray& phase) {
    // dfu-util pads "Erase" to the eight characters of "Download", in the bar as in the "done"
    // line, but prints "Upload" unpadded.
    const QByteArray desc = phase == "Erase" ? "Erase   " : phase;
    // Percentage and bar both round down: after 2048 of 10000 bytes, 20.48% shows as 20% and 25 x
    // 0.2048 = 5.12 as five "=". The last step carries the remaining 1808 bytes.
    return "\r" + desc + "\t[                         ]   0%            0 bytes" + //
           "\r" + desc + "\t[=====                    ]  20%         2048 bytes" + //
           "\r" + desc + "\t[==========               ]  40%         4096 bytes" + //
           "\r" + desc + "\t[===============          ]  61%         6144 bytes" + //
           "\r" + desc + "\t[====================     ]  81%         8192 bytes" + //
           "\r" + desc + "\t[=========================] 100%        10000 bytes" + //
           "\n" + desc + " done.\n";
}

// Device number 12 is the one a freshly set up unit has in the listings, so this text holds as
// long as the unit has not left the bootloader and come back.
const QByteArray access_warning =
    "dfu-util: Cannot open DFU device 0483:df11 found on devnum 12 (LIBUSB_ERROR_ACCESS)\n";
const QByteArray no_device = "dfu-util: No DFU capable USB device available\n";
// Printed for a raw file without a DFU suffix. The file is read before any unit is opened, so in
// an access-denied download these lines come ahead of access_warning.
const QByteArray suffix_warnings =
    "dfu-util: Warning: Invalid DFU suffix signature\n"
    "dfu-util: A valid DFU suffix will be required in a future dfu-util release\n";

} // namespace

// Runs the simulator script as a child process and compares exit code, output, error text and
// files with what dfu-util gives. init() gives each test and each data row a new temporary
// directory, and a row then usually calls setup() to choose a prepared unit, runs one or more
// verbs through sim_, and reads the flash back to see what the unit really holds. State lives in
// files between script runs, so the order of calls within a test is part of what it checks. run()
// asks for fast progress; run_slow() leaves that out.
class TestSimulatorScript : public QObject {
    Q_OBJECT

private:
    // Deleting a QTemporaryDir removes its tree, so state and files of one test are gone when
    // init() assigns the next directory.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<SimulatorRun> sim_;

    // Valid only inside a test body. Qt Test calls a _data function before init(), when tmp_ is
    // null or still belongs to an earlier test; data rows therefore use relative file names, which
    // resolve in the working directory.
    QString path(const QString& name) const { return tmp_->filePath(name); }
    QString state_dir() const { return path("state"); }

private slots:
    // Qt Test calls this before every test function and again for every data row, so rows cannot
    // see each other's state directory or uploaded files.
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        sim_ = std::make_unique<SimulatorRun>(state_dir());
        // Relative names in script arguments, such as "otp.bin" or "desired.bin", land in the
        // temporary directory and can be checked through path().
        sim_->working_dir = tmp_->path();
    }

    void versionBanner_data() {
        QTest::addColumn<bool>("fast");
        QTest::newRow("normal") << false;
        QTest::newRow("fast progress") << true;
    }

    // The banner must be the same with and without fast progress, as the option may change timing
    // only.
    void versionBanner() {
        QFETCH(bool, fast);
        const ScriptResult result =
            fast ? sim_->run("version", {"-V"}) : sim_->run_slow("version", {"-V"});
        QCOMPARE(result.exit_code, 0);
        QCOMPARE(result.out, dfu_util_banner);
        // Pins the shared constant itself: if the banner in the script and the one in the test
        // support were edited alike, the comparison above would still pass, but the length would
        // not.
        QCOMPARE(result.out.size(), 262);
        QCOMPARE(result.err, QByteArray());
    }

    // The first use sets up "upgrade"; its listing is dfu-util's, line for line.
    void firstUseListsOneUnit() {
        // No setup() call precedes this on purpose: the script has to prepare its state by itself
        // on first use.
        const ScriptResult result = sim_->run("list", {"-d", "0483", "-l"});
        QCOMPARE(result.exit_code, 0);
        const QByteArray prefix = "Found DFU: [0483:df11] ver=2200, devnum=12, cfg=1, intf=0, "
                                  "path=\"1-1.2\", ";
        // The whole output is compared, so the order of the alternates (3 down to 0), the spaces
        // inside the names and the absence of any further line all count.
        QCOMPARE(result.out,
                 dfu_util_banner + prefix +
                     "alt=3, name=\"@Device Feature/0xFFFF0000/01*004 e\", "
                     "serial=\"206D32A3524E\"\n" +
                     prefix +
                     "alt=2, name=\"@OTP Memory /0x1FFF7800/01*512 e,01*016 e\", "
                     "serial=\"206D32A3524E\"\n" +
                     prefix +
                     "alt=1, name=\"@Option Bytes  /0x1FFFC000/01*016 e\", "
                     "serial=\"206D32A3524E\"\n" +
                     prefix +
                     "alt=0, name=\"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg\", "
                     "serial=\"206D32A3524E\"\n");
        QCOMPARE(result.err, QByteArray());
    }

    // A complete unit gives four lines, one for each alternate, so two units give eight.
    // "three-lines" is a unit with an incomplete listing, and "unknown-serial" one whose serial
    // appears as the word UNKNOWN.
    void listing_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("upgrade") << "upgrade" << 4 << QStringList{serial_1};
        QTest::newRow("current") << "current" << 4 << QStringList{serial_1};
        QTest::newRow("no-unit") << "no-unit" << 0 << QStringList{};
        QTest::newRow("two-units") << "two-units" << 8 << QStringList{serial_1, serial_2};
        QTest::newRow("three-lines") << "three-lines" << 3 << QStringList{serial_1};
        QTest::newRow("unknown-serial") << "unknown-serial" << 4 << QStringList{"UNKNOWN"};
    }

    void listing() {
        QFETCH(QString, config);
        QFETCH(int, lines);
        QFETCH(QStringList, serials);
        QVERIFY(sim_->setup(config));
        const QStringList listed = sim_->listing();
        QCOMPARE(listed.size(), lines);
        QCOMPARE(serials_of(listed), serials);
    }

    // Each row names a prepared unit, an alternate, a range and the exact bytes the upload must
    // put into the file. The expected bytes come from mkimage(), the same generator for all rows,
    // or from erased().
    void upload_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("fast");

        const QByteArray c1 = mkimage({"firmware", "--revision", "C1"});
        const QByteArray c2 = mkimage({"firmware"});
        // Stops before any row is added if an image could not be made or has another length, since
        // the ranges below are written out for exactly 402612 bytes.
        QVERIFY(c1.size() == image_size && c2.size() == image_size);
        QTest::newRow("OTP of a KAL-40")
            << "upgrade"
            << "2"
            << "0x1FFF7800:512" << mkimage({"otp", "--type", "3"}) << true;
        QTest::newRow("OTP without fast progress")
            << "upgrade"
            << "2"
            << "0x1FFF7800:512" << mkimage({"otp", "--type", "3"}) << false;
        QTest::newRow("OTP of a J9")
            << "other-product"
            << "2"
            << "0x1FFF7800:512" << mkimage({"otp", "--type", "43"}) << true;
        QTest::newRow("blank OTP") << "blank-otp"
                                   << "2"
                                   << "0x1FFF7800:512" << mkimage({"otp", "--blank"}) << true;
        // 528 bytes are the 512 data bytes plus the 16 lock bytes that follow them in the OTP
        // layout; the lock bytes read as 0xFF.
        QTest::newRow("OTP with its lock bytes")
            << "upgrade"
            << "2"
            << "0x1FFF7800:528" << mkimage({"otp", "--type", "3"}) + erased(16) << true;
        QTest::newRow("information block of C1") << "upgrade"
                                                 << "0"
                                                 << "0x08000000:2048" << c1.left(2048) << true;
        QTest::newRow("foreign firmware")
            << "foreign-firmware"
            << "0"
            << "0x08000000:2048" << mkimage({"firmware", "--type", "43", "--name", "J9"}).left(2048)
            << true;
        QTest::newRow("erased flash") << "erased-flash"
                                      << "0"
                                      << "0x08000000:2048" << erased(2048) << true;
        QTest::newRow("current image") << "current"
                                       << "0"
                                       << "0x08000000:402612" << c2 << true;
        // The changed byte at 0x20000 (131072) lies far behind the first 2048 bytes, so reading
        // the information block alone would not show the difference; the row has to read the whole
        // image.
        QTest::newRow("image with one byte changed")
            << "differs"
            << "0"
            << "0x08000000:402612" << mkimage({"firmware", "--change-byte", "0x20000"}) << true;
        // 100 bytes more than the image, which must come back as erased flash rather than end the
        // transfer early.
        QTest::newRow("beyond the image") << "current"
                                          << "0"
                                          << "0x08000000:402712" << c2 + erased(100) << true;
        QTest::newRow("inside flash") << "upgrade"
                                      << "0"
                                      << "0x08000010:16" << c1.mid(16, 16) << true;
        // An address without a length reads to the end of the layout's first segment: 4 pages of
        // 16 KiB, 0x10000 bytes.
        QTest::newRow("flash from the segment start") << "upgrade"
                                                      << "0"
                                                      << "0x08000000" << c1.left(0x10000) << true;
        // The empty range leaves out -s altogether, and then just the first 16 KiB page (0x4000
        // bytes) arrives.
        QTest::newRow("flash without an address") << "upgrade"
                                                  << "0"
                                                  << "" << c1.left(0x4000) << true;
        // 1048576 bytes is the largest length that still fits: the image followed by 645964 erased
        // bytes. One byte more is a row in rejectedUpload_data().
        QTest::newRow("whole flash")
            << "upgrade"
            << "0"
            << "0x08000000:1048576" << c1 + erased(flash_size - image_size) << true;
    }

    void upload() {
        QFETCH(QString, config);
        QFETCH(QString, alt);
        QFETCH(QString, range);
        QFETCH(QByteArray, expected);
        QFETCH(bool, fast);
        // An empty expectation, as from a failed mkimage(), would equal what read_file() returns
        // for a missing file.
        QVERIFY(!expected.isEmpty());
        QVERIFY(sim_->setup(config));
        const QString target = path("uploaded.bin");
        const QStringList args = upload_args(alt, range, target);
        const ScriptResult result =
            fast ? sim_->run("upload_FW", args) : sim_->run_slow("upload_FW", args);
        QCOMPARE(result.exit_code, 0);
        QCOMPARE(read_file(target), expected);
        QVERIFY(result.out.startsWith(dfu_util_banner + "Opening DFU capable USB device...\n"));
        // The byte count is right-aligned in 12 columns, so 512 is preceded by nine blanks of
        // padding. The "%" after 100 stays as it is, because QString::arg() replaces only a "%"
        // followed by a number.
        const QByteArray done = QString("\rUpload\t[=========================] 100% %1 bytes\n"
                                        "Upload done.\n")
                                    .arg(expected.size(), 12)
                                    .toUtf8();
        // Only the end is compared: how often the bars before it are redrawn depends on the clock.
        QVERIFY2(result.out.endsWith(done), result.out.right(200).constData());
    }

    // The same download seen from both sides of the return delay. 600000 ms is ten minutes, so
    // that the first row cannot see the unit come back; 300 ms keeps the second row short.
    void downloadThenReturnHoldsImage_data() {
        QTest::addColumn<int>("return_delay_ms");
        QTest::addColumn<bool>("back");
        // Away far longer than the checks take, however busy the machine.
        QTest::newRow("away during the delay") << 600000 << false;
        QTest::newRow("back after the delay") << 300 << true;
    }

    // After ":leave" the unit is gone for its return delay, then back with the new firmware
    // under a new USB address.
    void downloadThenReturnHoldsImage() {
        QFETCH(int, return_delay_ms);
        QFETCH(bool, back);
        QVERIFY(sim_->setup("upgrade"));
        // Has to be in the environment before the download, which is the call that sends the unit
        // away.
        sim_->environment.insert("VELANTO_SIM_RETURN_DELAY_MS", QString::number(return_delay_ms));
        const QByteArray image = mkimage({"firmware"});
        QVERIFY(write_file(path("desired.bin"), image));

        const ScriptResult result =
            sim_->run("download_FW", download_args("0x08000000:leave", path("desired.bin")));
        QCOMPARE(result.exit_code, 0);
        QVERIFY(
            result.out.contains("Downloading element to address = 0x08000000, size = 402612\n"));
        QVERIFY(result.out.endsWith("File downloaded successfully\nSubmitting leave request...\n"
                                    "Transitioning to dfuMANIFEST state\n"));

        // While the unit is away, a listing still succeeds but is empty, and a transfer fails as
        // with no unit attached, before it makes its file.
        if (!back) {
            QCOMPARE(sim_->listing().size(), 0);
            const ScriptResult away =
                sim_->run("upload_FW", upload_args("0", "0x08000000:2048", path("away.bin")));
            QCOMPARE(away.exit_code, 74);
            QCOMPARE(away.err, QByteArray("dfu-util: No DFU capable USB device available\n"));
            QVERIFY(!QFile::exists(path("away.bin")));
            return;
        }
        // The return depends on the clock, so the listing is polled until the four lines are back,
        // for at most 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(sim_->listing().size(), 4, 30000);
        // The unit was number 12 before it left; a new number shows that it was attached afresh
        // and did not merely stay visible.
        QVERIFY(sim_->listing().first().contains("devnum=13,"));
        QCOMPARE(sim_->upload_flash(image_size), image);
    }

    // A download erases the pages it touches and leaves the others; without
    // ":leave" the unit stays in the bootloader.
    void downloadErasesTouchedPagesOnly() {
        QVERIFY(sim_->setup("upgrade"));
        const QByteArray c1 = mkimage({"firmware", "--revision", "C1"});
        // 100 bytes touch only the first 16 KiB page, which makes the border between erased and
        // kept flash easy to see.
        const QByteArray small =
            QByteArray("small image of a hundred bytes").leftJustified(100, 'x');
        QVERIFY(write_file(path("small.bin"), small));

        const ScriptResult result =
            sim_->run("download_FW", download_args("0x08000000", path("small.bin")));
        QCOMPARE(result.exit_code, 0);
        QVERIFY(!result.out.contains("Submitting leave request"));
        QCOMPARE(sim_->listing().size(), 4);
        // Reads two pages. The first holds the 100 new bytes and 16284 erased ones, the second
        // (from 0x4000) still the old C1 firmware. Erasing too much or too little shows up in one
        // of the three parts.
        QCOMPARE(sim_->upload_flash(0x8000),
                 small + erased(0x4000 - small.size()) + c1.mid(0x4000, 0x4000));
    }

    // `open_line` is the bar at which the output breaks off, `status` the reason the unit gives
    // for its error at the next open.
    void stallLeavesUnitInDfuError_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("open_line");
        QTest::addColumn<QByteArray>("status");
        const QByteArray stalled = "status(15) = Device stalled an unexpected request";
        QTest::newRow("OTP read stalls")
            << "otp-read-fails"
            << "upload_OTP" << upload_args("2", "0x1FFF7800:512", "otp.bin")
            << QByteArray("\rUpload\t[                         ]   0%            0 bytes")
            << stalled;
        // 0x080FF000 is 4096 bytes below the end of flash, so half of the 8192 bytes arrive before
        // the failure: 50%, with 12.5 rounded down to twelve "=".
        QTest::newRow("read past the end of flash")
            << "upgrade"
            << "upload_FW" << upload_args("0", "0x080FF000:8192", "end.bin")
            << QByteArray("\rUpload\t[============             ]  50%         4096 bytes")
            << QByteArray("status(8) = Cannot program memory due to received address that is "
                          "out of range");
        QTest::newRow("erase stalls")
            << "download-fails"
            << "download_FW"
            << download_args("0x08000000:leave", SIMULATOR_IMAGES "/firmware-C2.bin")
            << QByteArray("\rErase   \t[                         ]   0%            0 bytes")
            << stalled;
    }

    // dfu-util gives up in the middle of its progress line; the unit stays in dfuERROR, which
    // listings do not notice and the next transfer reports and clears before it goes on.
    void stallLeavesUnitInDfuError() {
        QFETCH(QString, config);
        QFETCH(QString, verb);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, open_line);
        QFETCH(QByteArray, status);
        QVERIFY(sim_->setup(config));
        const ScriptResult stall = sim_->run(verb, args);
        QCOMPARE(stall.exit_code, 74);
        // The output must end in the bar itself, with no line break and no "done" line after it.
        QVERIFY2(stall.out.endsWith(open_line), stall.out.right(100).constData());
        // Asked between the stall and the next transfer on purpose: if a listing cleared the
        // error, the check of `next` below would fail.
        QCOMPARE(sim_->listing().size(), 4);

        const QByteArray opened =
            "Setting Alternate Interface #0 ...\nDetermining device status...\n";
        const QByteArray idle =
            "DFU state(2) = dfuIDLE, status(0) = No error condition is present\n";
        const ScriptResult next =
            sim_->run("upload_FW", upload_args("0", "0x08000000:16", path("next.bin")));
        QCOMPARE(next.exit_code, 0);
        // The order matters: the unit reports dfuERROR with the reason for the stall, is cleared,
        // and only when asked again reports dfuIDLE.
        QVERIFY2(next.out.contains(opened + "DFU state(10) = dfuERROR, " + status +
                                   "\nClearing status\nDetermining device status...\n" + idle),
                 next.out.constData());
        QCOMPARE(next.err, QByteArray());

        // A second transfer shows that the error was really cleared in the unit's stored state and
        // not merely reported once.
        const ScriptResult after =
            sim_->run("upload_FW", upload_args("0", "0x08000000:16", path("after.bin")));
        QCOMPARE(after.exit_code, 0);
        QVERIFY2(after.out.contains(opened + idle), after.out.constData());
        QVERIFY(!after.out.contains("dfuERROR"));
    }

    // The unit is cleared as soon as dfu-util has it open, even when the upload file then
    // cannot be made; a run that finds no unit leaves the error for the next one.
    void dfuErrorIsClearedByTheNextOpen() {
        QVERIFY(sim_->setup("otp-read-fails"));
        // This failing upload does two jobs: it leaves the unit in dfuERROR, and it leaves an
        // empty otp.bin behind, which the third run needs to fail on.
        QCOMPARE(
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin"))).exit_code,
            74);
        // No unit has alternate 9, so nothing is opened and the error must survive this run
        // unreported.
        const ScriptResult no_alt =
            sim_->run("upload_FW", upload_args("9", "0x08000000:16", path("none.bin")));
        QCOMPARE(no_alt.exit_code, 74);
        QVERIFY(!no_alt.out.contains("dfuERROR"));
        // Same target as the first run, so the file is already there. Exit code 73 together with
        // "dfuERROR" in the output shows that the unit was opened and cleared before the file was
        // tried.
        const ScriptResult exists =
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin")));
        QCOMPARE(exists.exit_code, 73);
        QVERIFY(exists.out.contains("dfuERROR"));
        QVERIFY(!sim_->run("upload_FW", upload_args("0", "0x08000000:16", path("next.bin")))
                     .out.contains("dfuERROR"));
    }

    // The progress lines are dfu-util's, also when every step is immediate.
    void progressLines_data() {
        QTest::addColumn<QString>("how"); // fast-progress, environment or slow
        QTest::addColumn<bool>("download");
        // Three ways to run times two directions give six rows, which must all print the same
        // bars.
        for (const char* how : {"fast-progress", "environment", "slow"}) {
            QTest::newRow(qPrintable(QString("download, %1").arg(how))) << how << true;
            QTest::newRow(qPrintable(QString("upload, %1").arg(how))) << how << false;
        }
    }

    void progressLines() {
        QFETCH(QString, how);
        QFETCH(bool, download);
        QVERIFY(sim_->setup("upgrade"));
        // The length must be 10000, as that is what bars_of_10000_bytes() spells out. The upload
        // rows do not use the file.
        QVERIFY(write_file(path("small.bin"), QByteArray(10000, 'x')));
        if (how == "environment")
            sim_->environment.insert("VELANTO_SIM_FAST", "1");
        const QString verb = download ? "download_FW" : "upload_FW";
        const QStringList args = download
                                     ? download_args("0x08000000", path("small.bin"))
                                     : upload_args("0", "0x08000000:10000", path("upload.bin"));
        // The "environment" row goes through run_slow() too; with run() the option would already
        // ask for fast progress and the variable would prove nothing.
        const ScriptResult result =
            how == "fast-progress" ? sim_->run(verb, args) : sim_->run_slow(verb, args);
        QCOMPARE(result.exit_code, 0);

        // A download draws two complete sets of bars, first for erasing and then for writing; an
        // upload draws one, after the name of the interface.
        const QByteArray expected =
            download
                ? "Downloading element to address = 0x08000000, size = 10000\n" +
                      bars_of_10000_bytes("Erase") + bars_of_10000_bytes("Download") +
                      "File downloaded successfully\n"
                : "DfuSe interface name: \"Internal Flash  \"\n" + bars_of_10000_bytes("Upload");
        // Redraws are removed first because in a slow run the second may change in the middle of a
        // chunk, which adds a bar that no fixed text could foresee.
        QVERIFY2(without_clock_redraws(result.out).endsWith(expected), result.out.constData());
    }

    // A unit this user may not open: dfu-util's warning for each run that opens it, nothing
    // listed, nothing transferred. It opens before it reads the serial, so -S does not spare
    // the warning; an alternate that no unit has does.
    void accessDenied_data() {
        // `err` is the complete error output, not just its end, so a warning printed twice or in
        // another order fails. A listing exits with 0 even though it shows nothing, while
        // transfers exit with 74.
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("listing") << "list" << QStringList{"-d", "0483", "-l"} << 0
                                 << access_warning;
        QTest::newRow("listing of another serial")
            << "list" << QStringList{"-d", "0483", "-S", serial_2, "-l"} << 0 << access_warning;
        QTest::newRow("OTP upload") << "upload_OTP" << upload_args("2", "0x1FFF7800:512", "otp.bin")
                                    << 74 << access_warning + no_device;
        QTest::newRow("download") << "download_FW"
                                  << download_args("0x08000000:leave",
                                                   SIMULATOR_IMAGES "/firmware-C2.bin")
                                  << 74 << suffix_warnings + access_warning + no_device;
        QTest::newRow("no such alternate")
            << "upload_FW" << upload_args("9", "0x08000000:16", "none.bin") << 74 << no_device;
    }

    void accessDenied() {
        QFETCH(QString, verb);
        QFETCH(QStringList, args);
        QFETCH(int, exit_code);
        QFETCH(QByteArray, err);
        QVERIFY(sim_->setup("access-denied"));
        const ScriptResult result = sim_->run(verb, args);
        QCOMPARE(result.exit_code, exit_code);
        // Nothing beyond the banner may appear on standard output: neither a listed unit nor a
        // line about opening one.
        QCOMPARE(result.out, dfu_util_banner);
        QCOMPARE(result.err, err);
        QVERIFY(!QFile::exists(path("otp.bin")));
    }

    // The unit fails at the erase step, before any page is changed, so the old C1 image must read
    // back complete. The new image differs from it, so a partial write would show.
    void downloadFailsKeepsFlash() {
        QVERIFY(sim_->setup("download-fails"));
        QVERIFY(write_file(path("desired.bin"), mkimage({"firmware"})));
        const ScriptResult result =
            sim_->run("download_FW", download_args("0x08000000:leave", path("desired.bin")));
        QCOMPARE(result.exit_code, 74);
        QVERIFY(result.err.endsWith(
            "dfu-util: Error during special command \"ERASE_PAGE\" download\n"));
        QCOMPARE(sim_->listing().size(), 4);
        QCOMPARE(sim_->upload_flash(image_size), mkimage({"firmware", "--revision", "C1"}));
    }

    void otpReadFails() {
        QVERIFY(sim_->setup("otp-read-fails"));
        const ScriptResult otp =
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin")));
        QCOMPARE(otp.exit_code, 74);
        // dfu-util made the file before the unit stalled.
        QVERIFY(QFile::exists(path("otp.bin")));
        // read_file() alone could not tell an empty file from a missing one, hence the check for
        // existence above.
        QCOMPARE(read_file(path("otp.bin")), QByteArray());
        // Only reading the OTP area fails in this configuration; the flash of the same unit stays
        // readable, even right after the stall.
        QCOMPARE(sim_->upload_flash(2048).size(), 2048);
    }

    // `leaves_file` says whether the target exists afterwards and `left` what is in it. Both are
    // needed, because several rows leave an empty file, which reads the same as none.
    void rejectedUpload_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("leaves_file");
        QTest::addColumn<QByteArray>("left");
        const QByteArray no_device = "dfu-util: No DFU capable USB device available\n";
        const QByteArray c1 = mkimage({"firmware", "--revision", "C1"});
        const QByteArray stall =
            "dfu-util: dfuse_upload: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)\n";
        // Leaves out -U and the target, since the temporary path is known only in the test body,
        // which appends them.
        auto args = [](QString vendor, QString alt, QString range) {
            return QStringList{"-d", vendor, "-a", alt, "-s", range};
        };
        // Refused before the file is made: no file.
        QTest::newRow("other vendor") << "upgrade" << args("1234", "0", "0x08000000:2048") << 74
                                      << no_device << false << QByteArray();
        QTest::newRow("no such alt") << "upgrade" << args("0483", "9", "0x08000000:2048") << 74
                                     << no_device << false << QByteArray();
        QTest::newRow("two units")
            << "two-units" << args("0483", "0", "0x08000000:2048") << 74
            << QByteArray("dfu-util: More than one DFU capable USB device found! Try `--list' "
                          "and specify the serial number or disconnect all but one device\n\n")
            << false << QByteArray();
        QTest::newRow("no unit") << "no-unit" << args("0483", "0", "0x08000000:2048") << 74
                                 << no_device << false << QByteArray();
        // The message is empty, and every text ends with an empty one, so this row rests on the
        // exit code and the absent file.
        QTest::newRow("stray argument")
            << "upgrade" << args("0483", "0", "0x08000000:2048") + QStringList{"stray"} << 64
            << QByteArray() << false << QByteArray();
        // Refused once the file is made: it stays, with what arrived before the failure.
        QTest::newRow("address before flash")
            << "upgrade" << args("0483", "0", "0x07000000:2048") << 64
            << QByteArray("dfu-util: Page at 0x07000000 is not readable\n") << true << QByteArray();
        // The address is valid on alternate 2 but not in the flash layout of alternate 0. The
        // message prints it in lower-case hex, unlike the argument.
        QTest::newRow("OTP address on the flash alt")
            << "upgrade" << args("0483", "0", "0x1FFF7800:512") << 64
            << QByteArray("dfu-util: Page at 0x1fff7800 is not readable\n") << true << QByteArray();
        // The complaint about an address repeats the whole range, that about a length only the
        // part after the colon, as the next row shows.
        QTest::newRow("address not a number")
            << "upgrade" << args("0483", "0", "0x0800zz00:2048") << 64
            << QByteArray("dfu-util: Invalid dfuse address: 0x0800zz00:2048\n") << true
            << QByteArray();
        QTest::newRow("length not a number")
            << "upgrade" << args("0483", "0", "0x08000000:lots") << 64
            << QByteArray("dfu-util: Invalid dfuse modifier: lots\n") << true << QByteArray();
        // 4096 bytes fit before 0x08100000 and stay in the file. They are erased flash because the
        // image ends much lower, at 0x080624B4.
        QTest::newRow("past the end of flash") << "upgrade" << args("0483", "0", "0x080FF000:8192")
                                               << 74 << stall << true << erased(4096);
        // 1048577 is one more than the flash holds: everything readable arrives and stays in the
        // file, and the last request stalls.
        QTest::newRow("whole flash and one byte")
            << "upgrade" << args("0483", "0", "0x08000000:1048577") << 74 << stall << true
            << c1 + erased(flash_size - image_size);
        // The OTP alternate ends after 528 bytes. The 1024 bytes asked for fit in a single chunk
        // of 2048, which stalls as a whole, so not even the readable bytes reach the file.
        QTest::newRow("past the OTP area") << "upgrade" << args("0483", "2", "0x1FFF7800:1024")
                                           << 74 << stall << true << QByteArray();
    }

    // Rejected uploads exit with dfu-util's code and message; the file is left as dfu-util
    // leaves it.
    void rejectedUpload() {
        QFETCH(QString, config);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        QFETCH(bool, leaves_file);
        QFETCH(QByteArray, left);
        QVERIFY(sim_->setup(config));
        const QString target = path("target.bin");
        const ScriptResult result = sim_->run("upload_FW", args + QStringList{"-U", target});
        QCOMPARE(result.exit_code, code);
        // Compared at the end only, so that warnings printed before the message do not matter.
        QVERIFY2(result.err.endsWith(message), result.err.constData());
        QCOMPARE(QFile::exists(target), leaves_file);
        QCOMPARE(read_file(target), left);
    }

    // File names are relative to the temporary directory, which the test makes the working
    // directory; the message must repeat the name just as it was given.
    void rejectedDownload_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing file")
            << download_args("0x08000000:leave", "missing.bin") << 66
            << QByteArray("dfu-util: Could not open file missing.bin for reading: "
                          "No such file or directory\n");
        // The last byte would lie at 0x080F0000 + 402612 - 1 = 0x081524B3, past the end of flash
        // at 0x08100000. The start address alone would be fine, so the length has to enter the
        // check.
        QTest::newRow("beyond the end of flash")
            << download_args("0x080F0000:leave", "desired.bin") << 64
            << QByteArray("dfu-util: Last page at 0x081524b3 is not writeable\n");
        QTest::newRow("outside flash")
            << download_args("0x20000000:leave", "desired.bin") << 64
            << QByteArray("dfu-util: Last page at 0x200624b3 is not writeable\n");
        QTest::newRow("raw file without an address")
            << QStringList{"-d", "0483", "-a", "0", "-D", "desired.bin"} << 64
            << QByteArray("dfu-util: (for raw binary download, use the --dfuse-address option)\n");
        // A well-formed download for a vendor no unit has: the failure is the missing unit, not
        // the arguments.
        QTest::newRow("other vendor")
            << QStringList{"-d", "1234", "-a", "0", "-s", "0x08000000:leave", "-D", "desired.bin"}
            << 74 << QByteArray("dfu-util: No DFU capable USB device available\n");
    }

    // Rejected downloads leave the unit and its flash as they were.
    void rejectedDownload() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        QVERIFY(sim_->setup("upgrade"));
        // The file exists for every row, so the one that names missing.bin fails for the file and
        // the others for their own reason. It holds another revision than the unit, so the C1
        // comparison at the end would notice any write.
        QVERIFY(write_file(path("desired.bin"), mkimage({"firmware"})));
        const ScriptResult result = sim_->run("download_FW", args);
        QCOMPARE(result.exit_code, code);
        QVERIFY2(result.err.endsWith(message), result.err.constData());
        QCOMPARE(sim_->listing().size(), 4);
        QCOMPARE(sim_->upload_flash(image_size), mkimage({"firmware", "--revision", "C1"}));
    }

    // Two of the three ranges are wrong, yet all rows expect the same "File exists" error: a
    // complaint about the range would mean that the checks run in the wrong order.
    void existingUploadTargetIsKept_data() {
        QTest::addColumn<QString>("range");
        QTest::newRow("valid range") << "0x1FFF7800:512";
        QTest::newRow("invalid address") << "0x1FFFzz00:512";
        QTest::newRow("unreadable address") << "0x07000000:512";
    }

    // Like dfu-util, an upload never overwrites an existing file, and finds it there before
    // it looks at the range.
    void existingUploadTargetIsKept() {
        QFETCH(QString, range);
        QVERIFY(sim_->setup("upgrade"));
        QVERIFY(write_file(path("precious.bin"), "precious"));
        const ScriptResult result =
            sim_->run("upload_OTP", upload_args("2", range, path("precious.bin")));
        QCOMPARE(result.exit_code, 73);
        QCOMPARE(result.err, "dfu-util: Cannot open file " + path("precious.bin").toUtf8() +
                                 " for writing: File exists\n");
        // The exit code alone would not show that the content was left alone; an upload that
        // truncated the file before failing would be caught here.
        QCOMPARE(read_file(path("precious.bin")), QByteArray("precious"));
    }

    // The state is private, but the file asked for is the caller's, made with the caller's umask.
    void uploadedFileFollowsCallerUmask() {
        QVERIFY(sim_->setup("upgrade"));
        // The umask belongs to the whole process and is inherited by the script. With 022 a new
        // file gets mode 0644, while the stricter mask that suits private state would take the
        // read bit for others away.
        const mode_t old_mask = umask(022);
        const ScriptResult result =
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin")));
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave the changed mask to the tests that follow.
        umask(old_mask);
        QCOMPARE(result.exit_code, 0);
        QVERIFY(QFileInfo(path("otp.bin")).permissions() & QFileDevice::ReadOther);
    }

    void pathsAreTakenLiterally() {
        QVERIFY(sim_->setup("upgrade"));
        QVERIFY(QDir(tmp_->path()).mkdir("dir with spaces"));
        // Blanks, quotes, wildcards, a redirection and two command substitutions in one name. If
        // the script ever let the shell evaluate it, "touch PWNED" would leave a file that the
        // listing at the end finds.
        const QString odd =
            path("dir with spaces/a b;$(touch PWNED)`touch PWNED`&|*?'\"<>\\ $HOME.bin");
        const ScriptResult otp = sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", odd));
        QCOMPARE(otp.exit_code, 0);
        QCOMPARE(read_file(odd), mkimage({"otp", "--type", "3"}));

        // A relative name that looks like an option, in the working directory.
        const QString dashed = "-l --list.bin";
        QVERIFY(write_file(path(dashed), mkimage({"firmware"})));
        const ScriptResult download = sim_->run("download_FW", download_args("0x08000000", dashed));
        QCOMPARE(download.exit_code, 0);
        QCOMPARE(sim_->upload_flash(image_size), mkimage({"firmware"}));

        // Everything the temporary directory may contain, in the name order that entryList()
        // returns. Any additional entry, such as PWNED or a piece of a split name, fails the
        // comparison.
        const QStringList expected{dashed, "dir with spaces", "state"};
        QCOMPARE(QDir(tmp_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
        QCOMPARE(QDir(path("dir with spaces")).entryList(QDir::Files),
                 QStringList{QFileInfo(odd).fileName()});
    }

    void stateDirIsPrivate() {
        // The listing makes the script create and fill its state directory, whose permissions are
        // examined below.
        QCOMPARE(sim_->listing().size(), 4);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions owner =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions mode = QFileInfo(state_dir()).permissions();
        // The mask is needed because Qt also reports flags for the current user, which would spoil
        // a plain comparison. What remains must be exactly mode 0700.
        QCOMPARE(mode & (others | owner), owner);
    }

    void defaultStateDirFollowsXdgRuntimeDir() {
        QVERIFY(QDir(tmp_->path()).mkdir("runtime"));
        // The explicit directory would win over the default, so it has to go before
        // XDG_RUNTIME_DIR can have an effect.
        sim_->environment.remove("VELANTO_SIM_DIR");
        sim_->environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        QCOMPARE(sim_->listing().size(), 4);
        // The user's numeric id is part of the name, so user 1000 gets
        // runtime/velanto-simulator-1000.
        QVERIFY(QFileInfo(path(QString("runtime/velanto-simulator-%1").arg(getuid()))).isDir());
    }

    void refusedStateDir_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("open to others") << "mode 0755";
        QTest::newRow("someone's files") << "foreign files";
        QTest::newRow("owned by another user") << "other owner";
    }

    // A refused directory is left exactly as it was.
    void refusedStateDir() {
        QFETCH(QString, kind);
        const QString target = path("target");
        QVERIFY(QDir(tmp_->path()).mkdir("target"));
        // `state` is what the script is told to use and `target` the real directory. They differ
        // only in the symlink row, where the directory behind the link is the one that must stay
        // unchanged.
        QString state = target;
        if (kind == "symlink") {
            state = path("link");
            QVERIFY(QFile::link(target, state));
        } else if (kind == "mode 0755") {
            // Set explicitly, since the mode that mkdir() gives depends on the umask of whoever
            // runs the tests.
            QVERIFY(QFile::setPermissions(
                target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        } else if (kind == "foreign files") {
            QVERIFY(write_file(target + "/notes.txt", "mine"));
        } else if (kind == "other owner") {
            // Only root may give a directory to another user, so without root this row is skipped
            // instead of failing.
            if (geteuid() != 0) {
                QSKIP("needs root to give the directory away");
            }
            QVERIFY(chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        }
        // Hidden entries are included, so that even a dot file written by the script before it
        // refuses would be noticed.
        const QStringList before =
            QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        sim_->environment.insert("VELANTO_SIM_DIR", state);
        const ScriptResult result = sim_->run("list", {"-d", "0483", "-l"});
        QCOMPARE(result.exit_code, 77);
        QVERIFY(result.err.contains("refusing state directory"));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 before);
    }

    void unknownConfigKeepsState() {
        // "current" rather than "upgrade", which is what first use sets up: if the failed call had
        // reset the state, the flash would read back as C1 and the last check would fail.
        QVERIFY(sim_->setup("current"));
        const ScriptResult result = sim_->run("setup_prepared_config", {"no-such-config"});
        QCOMPARE(result.exit_code, 3);
        QVERIFY(result.err.contains("\"no-such-config\""));
        QCOMPARE(sim_->upload_flash(image_size), mkimage({"firmware"}));
    }

    void everyListedConfigSetsUp() {
        const ScriptResult result = sim_->run("list_prepared_configs");
        QCOMPARE(result.exit_code, 0);
        QStringList names;
        for (const QString& line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
            // The name is the first word of each line; whatever follows the first blank is
            // ignored.
            names << line.section(' ', 0, 0);
        }
        // Names this test expects at the least. The list may grow without a change here, and the
        // loop below then sets up the new ones as well.
        for (const char* name :
             {"upgrade", "current", "differs", "other-product", "blank-otp", "foreign-firmware",
              "no-unit", "two-units", "three-lines", "unknown-serial", "otp-read-fails",
              "download-fails", "access-denied", "another-unit"}) {
            QVERIFY2(names.contains(name), name);
        }
        // All configurations are set up one after another in the same state directory, so each
        // must also replace the one before it.
        for (const QString& name : names) {
            QVERIFY2(sim_->setup(name), qPrintable(name));
        }
    }

    void missingImagesAreExplained() {
        QVERIFY(QDir(tmp_->path()).mkdir("no-images"));
        // An existing but empty directory. The first listing has to set up a unit, finds no
        // images, and must tell the user which build target makes them.
        sim_->environment.insert("VELANTO_SIM_IMAGES", path("no-images"));
        const ScriptResult result = sim_->run("list", {"-d", "0483", "-l"});
        QCOMPARE(result.exit_code, 74);
        QVERIFY(result.err.contains("--target simulator_images"));
    }

    // VELANTO_SIM_FAST=1 stands in for --fast-progress where the caller cannot add it: a
    // unit that left the bootloader is away for 1 s instead of 5 s.
    void fastFromEnvironment_data() {
        // Unset aside, "0" and empty both mean normal speed; a value other than these and "1" is
        // refused with code 64 rather than guessed at.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fast");
        QTest::newRow("1") << "1" << 0 << true;
        QTest::newRow("0") << "0" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("anything else") << "yes" << 64 << false;
    }

    void fastFromEnvironment() {
        QFETCH(QString, value);
        QFETCH(int, code);
        QFETCH(bool, fast);
        QVERIFY(sim_->setup("upgrade"));
        // Small, so that even the slow transfer takes no time worth mentioning.
        QVERIFY(write_file(path("small.bin"), QByteArray(100, 'x')));
        sim_->environment.insert("VELANTO_SIM_FAST", value);

        // run_slow(), so that the variable is the only thing that can ask for fast progress.
        const ScriptResult result =
            sim_->run_slow("download_FW", download_args("0x08000000:leave", path("small.bin")));
        QCOMPARE(result.exit_code, code);
        // Removed before the checks, so that the calls below run without it. The length of the
        // absence was fixed by the download, and show_state only reports what is left of it.
        sim_->environment.remove("VELANTO_SIM_FAST");
        if (code != 0) {
            QCOMPARE(result.err,
                     QByteArray("dfu-util_simulator.sh: VELANTO_SIM_FAST must be 0 or 1\n"));
            // The refusal comes before the transfer: despite ":leave" the unit is still in the
            // bootloader.
            QCOMPARE(sim_->listing().size(), 4);
            return;
        }
        const ScriptResult state = sim_->run_slow("show_state");
        const QRegularExpressionMatch away =
            QRegularExpression("unit 1: serial 206D32A3524E, away \\(left the bootloader\\) "
                               "for another (\\d+) ms\n")
                .match(QString::fromUtf8(state.out));
        // No match means that the unit is no longer away, or that the wording of the state line
        // has changed; the output is shown to tell which.
        QVERIFY2(away.hasMatch(), state.out.constData());
        const int remaining = away.captured(1).toInt();
        // The two ranges do not overlap: at most 1000 ms left when fast, 1001 to 5000 ms when
        // slow. A slow run therefore has to reach show_state within 4 seconds of the unit leaving.
        QVERIFY2(fast ? remaining <= 1000 : remaining > 1000 && remaining <= 5000,
                 qPrintable(QString::number(remaining)));
    }

    // Every call leaves its verb and dfu-util arguments in the call log, without
    // --fast-progress; a call that fails is logged all the same.
    void callLog() {
        sim_->environment.insert("VELANTO_SIM_CALL_LOG", path("calls.log"));
        // Goes through run(), which adds the fast option, while the listing after it does not; the
        // log must show no difference between them.
        QCOMPARE(sim_->run("version", {"-V"}).exit_code, 0);
        QCOMPARE(sim_->run_slow("list", {"-d", "0483", "-l"}).exit_code, 0);
        QCOMPARE(
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin"))).exit_code,
            0);
        // Repeats the call before it, and now fails because otp.bin exists.
        QCOMPARE(
            sim_->run("upload_OTP", upload_args("2", "0x1FFF7800:512", path("otp.bin"))).exit_code,
            73);
        const QByteArray upload =
            "upload_OTP -d 0483 -a 2 -s 0x1FFF7800:512 -U " + path("otp.bin").toUtf8() + "\n";
        // The complete log: four calls, one line each, in the order they were made. The
        // preparation of the state on first use leaves no line of its own.
        QCOMPARE(read_file(path("calls.log")), "version -V\nlist -d 0483 -l\n" + upload + upload);
    }

    // The verb announces what the call is for, and the dfu-util arguments must agree with it. Here
    // each contradicts the other, or the verb does not exist.
    void verbMustFitArguments_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("list asked to upload") << "list" << QStringList{"-d", "0483", "-U", "x.bin"};
        QTest::newRow("upload asked to list") << "upload_OTP" << QStringList{"-d", "0483", "-l"};
        QTest::newRow("unknown verb") << "erase" << QStringList{"-d", "0483", "-l"};
    }

    void verbMustFitArguments() {
        QFETCH(QString, verb);
        QFETCH(QStringList, args);
        const ScriptResult result = sim_->run(verb, args);
        QCOMPARE(result.exit_code, 64);
        // The relative name x.bin would land in the temporary directory, so its absence shows that
        // the refused upload did not begin.
        QVERIFY(!QFile::exists(path("x.bin")));
    }
};

// The guiless main makes a QCoreApplication, so these tests need no display, unlike those that
// open the program's window.
QTEST_GUILESS_MAIN(TestSimulatorScript)
#include "test_simulator_script.moc"
