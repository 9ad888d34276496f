// The virtual unit's DfuSe bootloader at the level of libusb calls: the requests dfu-util sends,
// and the answers of an STM32 bootloader whose memory behaves like flash.

#include "vunit_bench.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <libusb.h>

namespace {

// The bmRequestType byte, which comes to 0x21 for requests that send data or none and 0xA1 for
// those that read an answer. Both address interface 0, as the transfers below pass 0 for wIndex.
constexpr uint8_t out_request =
    LIBUSB_ENDPOINT_OUT | LIBUSB_REQUEST_TYPE_CLASS | LIBUSB_RECIPIENT_INTERFACE;
constexpr uint8_t in_request =
    LIBUSB_ENDPOINT_IN | LIBUSB_REQUEST_TYPE_CLASS | LIBUSB_RECIPIENT_INTERFACE;
// Requests, states and status codes carry the numbers of the USB DFU class, limited to those used
// here. QCOMPARE wants both arguments of one type, hence the int(...) around enumerators in the
// tests.
enum : uint8_t { DNLOAD = 1, UPLOAD = 2, GETSTATUS = 3, CLRSTATUS = 4, GETSTATE = 5, ABORT = 6 };
enum : int { dfuIDLE = 2, dfuDNBUSY = 4, dfuDNLOAD_IDLE = 5, dfuMANIFEST = 7, dfuERROR = 10 };
enum : int { OK = 0, errPROG = 6, errADDRESS = 8, errSTALLEDPKT = 15 };

// Offset 0 of `image` and of a flash dump corresponds to this address, so an offset is the address
// minus `flash`.
constexpr quint32 flash = 0x08000000;
constexpr int flash_size = 1024 * 1024;
// Given to the unit as its return delay and used again as the lower bound in the leaving test, so
// the two cannot drift apart.
constexpr int return_ms = 500;

// The -1 defaults stand for "no valid answer". The fields are filled from unsigned bytes, so no
// real answer can yield -1, and a comparison with an expected state or status fails after a broken
// transfer.
struct Status {
    int status = -1;
    int state = -1;
    int poll_ms = -1;
};

// Builds the five-byte payload of a command sent as block 0: the code, then the address with its
// lowest byte first. Code 0x21 with 0x08004000 gives 21 00 40 08's bytes in the order 21, 00, 40,
// 00, 08.
QByteArray command(uint8_t code, quint32 address) {
    QByteArray bytes(1, char(code));
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((address >> shift) & 0xff));
    return bytes;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test and every data row, so each starts
// with a new bench, a full known flash and an idle unit. The helpers work on the shared `handle`,
// which must be open and have interface 0 claimed for flash transfers.
class TestVunitProtocol : public QObject {
    Q_OBJECT

private:
    QScopedPointer<VunitBench> bench;
    QByteArray image; // the unit's whole flash at the start of each test
    libusb_context* context = nullptr;
    // Null means there is nothing to close; cleanup() depends on this after a test that stopped
    // early.
    libusb_device_handle* handle = nullptr;

    // Gives a handle only if exactly one device is listed and it opens, otherwise null. It does
    // not claim the interface; init() and remake() do that themselves.
    libusb_device_handle* open_unit() {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device_handle* opened = nullptr;
        if (count == 1 && libusb_open(list[0], &opened) != 0)
            opened = nullptr;
        // The 1 also drops the list's reference to each device. An opened handle holds its own
        // reference, so it outlives the list.
        libusb_free_device_list(list, 1);
        return opened;
    }

    // A libusb error comes back as a negative number, which matches neither the 0 nor the 1 that
    // the tests look for.
    int device_count() {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_free_device_list(list, 1);
        return int(count);
    }

    // Returns the number of bytes sent or a negative libusb error. The bytes are taken by value
    // because libusb wants a writable pointer even for outgoing data. Block 0 carries commands,
    // data blocks start at 2, and an empty block asks the unit to leave.
    int download(uint16_t block, QByteArray bytes) {
        return libusb_control_transfer(handle, out_request, DNLOAD, block, 0,
                                       reinterpret_cast<unsigned char*>(bytes.data()),
                                       uint16_t(bytes.size()), 1000);
    }

    // Returns just the bytes that arrived, which may be fewer than asked for, and a null array if
    // the transfer failed. Pass `result` to learn the libusb error behind a null array.
    QByteArray upload(uint16_t block, int length, int* result = nullptr) {
        QByteArray bytes(length, '\0');
        const int n = libusb_control_transfer(handle, in_request, UPLOAD, block, 0,
                                              reinterpret_cast<unsigned char*>(bytes.data()),
                                              uint16_t(length), 1000);
        if (result)
            *result = n;
        return n < 0 ? QByteArray() : bytes.left(n);
    }

    // For requests without a data stage, such as ABORT and CLRSTATUS: 0 means accepted,
    // LIBUSB_ERROR_PIPE means the unit stalled it.
    int request(uint8_t code) {
        return libusb_control_transfer(handle, out_request, code, 0, 0, nullptr, 0, 1000);
    }

    // Decodes the six-byte answer; anything shorter leaves all fields at -1. Asking is not
    // neutral: after a download the first call gets the busy report and the next one the outcome,
    // so the number of calls matters.
    Status get_status() {
        unsigned char bytes[6] = {};
        Status status;
        if (libusb_control_transfer(handle, in_request, GETSTATUS, 0, 0, bytes, 6, 1000) != 6)
            return status;
        status.status = bytes[0];
        // The poll time is 24 bits wide, lowest byte first: 104 ms arrives as 0x68, 0, 0.
        status.poll_ms = bytes[1] | bytes[2] << 8 | bytes[3] << 16;
        status.state = bytes[4];
        return status;
    }

    // A download as dfu-util polls it: busy first, then the outcome.
    Status download_and_poll(uint16_t block, const QByteArray& bytes) {
        // Each early return hands back a Status of -1 values, so a refused download or a missing
        // busy report fails the caller's comparison too.
        if (download(block, bytes) != bytes.size())
            return {};
        const Status busy = get_status();
        if (busy.state != dfuDNBUSY || busy.status != OK)
            return {};
        return get_status();
    }

    // The bench dumps from the start of the flash, so this reads up to the end of the range and
    // cuts off what lies before it.
    QByteArray flash_now(int offset, int length) {
        return bench->dump_flash(offset + length).mid(offset);
    }

    // The unit made again with `extra`, its image kept; a fresh handle on it.
    void remake(const QStringList& extra) {
        // Closed and set to null before the unit is made again, so that a failing check below does
        // not leave cleanup() with a handle to close twice.
        libusb_close(handle);
        handle = nullptr;
        // The --poll-ms and --erase-ms of init() are left out here, since `make` refuses them with
        // any timing but the fast one.
        const auto made = bench->vunit(
            QStringList{"make", "--firmware", bench->file("image.bin"), "--otp-blank"} + extra);
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
        handle = open_unit();
        QVERIFY(handle);
        // libusb requires the claim before an alternate setting can be chosen. Alternate 0 is the
        // one whose transfers reach the flash; the OTP memory is read through alternate 2.
        QCOMPARE(libusb_claim_interface(handle, 0), 0);
        QCOMPARE(libusb_set_interface_alt_setting(handle, 0, 0), 0);
    }

private slots:
    void init() {
        bench.reset(new VunitBench);
        QVERIFY(bench->ready());
        image = pattern_image(flash_size, 11);
        QVERIFY(bench->write_file("image.bin", image));
        // The 7 and 40 ms differ from each other and from 0, so the busy-time test can tell which
        // figure was reported. With `--leave answers` the unit still replies to the status request
        // after a leave, which the leaving test expects.
        const auto made =
            bench->vunit({"make", "--firmware", bench->file("image.bin"), "--otp-blank",
                          "--return-delay-ms", QString::number(return_ms), "--poll-ms", "7",
                          "--erase-ms", "40", "--leave", "answers"});
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
        // Each test has a new bench, so the directory is set anew, ahead of libusb_init() and all
        // calls that follow it.
        qputenv("VELANTO_VUNIT_DIR", bench->unit_dir().toUtf8());
        QCOMPARE(libusb_init(&context), 0);
        handle = open_unit();
        QVERIFY(handle);
        QCOMPARE(libusb_claim_interface(handle, 0), 0);
        QCOMPARE(libusb_set_interface_alt_setting(handle, 0, 0), 0);
    }

    // Runs after failed tests as well. The order matters: the handle goes before its context, and
    // the bench goes last, once nothing uses its unit.
    void cleanup() {
        if (handle)
            libusb_close(handle);
        handle = nullptr;
        libusb_exit(context);
        context = nullptr;
        bench.reset();
    }

    void download_reports_busy_then_its_outcome() {
        QCOMPARE(download(0, command(0x21, flash + 0x4000)), 5);
        const Status busy = get_status();
        QCOMPARE(busy.state, int(dfuDNBUSY));
        QCOMPARE(busy.poll_ms, 0); // setting the address pointer takes no time
        const Status done = get_status();
        QCOMPARE(done.state, int(dfuDNLOAD_IDLE));
        QCOMPARE(done.status, int(OK));
        // A finished download leaves the unit in dfuDNLOAD_IDLE; the abort brings it back to
        // dfuIDLE, which uploads need.
        QCOMPARE(request(ABORT), 0);
        QCOMPARE(get_status().state, int(dfuIDLE));
    }

    void busy_time_follows_the_command_data() {
        QTest::addColumn<QString>("timing");
        QTest::addColumn<int>("after_erase");
        QTest::addColumn<int>("after_set_address");
        QTest::addColumn<int>("after_block");
        QTest::newRow("fast, as made") << "fast" << 40 << 0 << 7;
        // ST's figures, whatever the sector and however long the work really takes: 100 ms
        // after an erase, 104 ms after every other download, the set-address included.
        QTest::newRow("STM32F4 typical") << "stm32f4-typical" << 100 << 104 << 104;
        QTest::newRow("STM32F4 maximum") << "stm32f4-max" << 100 << 104 << 104;
    }

    // The busy time a status request reports after an erase, a set-address and a block. The
    // fast unit reports none after a set-address; ST's bootloader reports its programming
    // figure there too, and dfu-util waits it out before every block.
    void busy_time_follows_the_command() {
        QFETCH(QString, timing);
        QFETCH(int, after_erase);
        QFETCH(int, after_set_address);
        QFETCH(int, after_block);
        // The fast row uses the unit as init() made it.
        if (timing != "fast")
            remake({"--timing", timing});

        // The erase must come first: the block of 'a' bytes sent below goes to this sector and
        // could not be programmed over the old image. After each download, the first status
        // supplies the busy time and the second confirms completion.
        QCOMPARE(download(0, command(0x41, flash + 0x4000)), 5);
        QCOMPARE(get_status().poll_ms, after_erase);
        QCOMPARE(get_status().state, int(dfuDNLOAD_IDLE));
        QCOMPARE(download(0, command(0x21, flash + 0x4000)), 5);
        QCOMPARE(get_status().poll_ms, after_set_address);
        QCOMPARE(get_status().state, int(dfuDNLOAD_IDLE));
        QCOMPARE(download(2, QByteArray(2048, 'a')), 2048);
        QCOMPARE(get_status().poll_ms, after_block);
        QCOMPARE(get_status().state, int(dfuDNLOAD_IDLE));
    }

    void erase_takes_the_part_s_time_data() {
        QTest::addColumn<QString>("timing");
        QTest::addColumn<quint32>("sector");
        QTest::addColumn<int>("erase_ms");
        QTest::newRow("16 KB, typical") << "stm32f4-typical" << flash << 250;
        QTest::newRow("64 KB, typical") << "stm32f4-typical" << flash + 0x10000 << 550;
        QTest::newRow("128 KB, typical") << "stm32f4-typical" << flash + 0x20000 << 1000;
        QTest::newRow("16 KB, maximum") << "stm32f4-max" << flash << 500;
    }

    // The status request after the busy report is held back until the sector is erased, as the
    // real part NAKs it, however short the reported busy time.
    void erase_takes_the_part_s_time() {
        QFETCH(QString, timing);
        QFETCH(quint32, sector);
        QFETCH(int, erase_ms);
        remake({"--timing", timing});
        QCOMPARE(download(0, command(0x41, sector)), 5);
        // Started once the erase command is sent, so the measured time covers both status
        // requests. Only a lower bound is checked, with 2 ms of slack for timer rounding: the 128
        // KB row must take at least 998 ms.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(get_status().state, int(dfuDNBUSY));
        QCOMPARE(get_status().state, int(dfuDNLOAD_IDLE));
        QVERIFY2(timer.elapsed() >= erase_ms - 2, qPrintable(QString::number(timer.elapsed())));
    }

    void busy_times_belong_to_the_fast_timing() {
        const auto refused =
            bench->vunit({"make", "--otp-blank", "--timing", "stm32f4-typical", "--poll-ms", "3"});
        QCOMPARE(refused.exit_code, 2);
        QVERIFY(refused.output.contains("--poll-ms and --erase-ms go with --timing fast only"));
    }

    // The rows cover each sector size and addresses at the start, inside and at the last byte of a
    // sector. For example, 0x1ffff is the final byte of the 64K sector at 0x10000, so that whole
    // sector must go blank.
    void erase_blanks_exactly_its_sector_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("sector_start");
        QTest::addColumn<int>("sector_size");
        QTest::newRow("first 16K sector") << flash << 0 << 0x4000;
        QTest::newRow("inside the second 16K sector") << flash + 0x4123 << 0x4000 << 0x4000;
        QTest::newRow("the 64K sector") << flash + 0x1ffff << 0x10000 << 0x10000;
        QTest::newRow("last 128K sector") << flash + 0xe0000 << 0xe0000 << 0x20000;
    }

    void erase_blanks_exactly_its_sector() {
        QFETCH(quint32, address);
        QFETCH(int, sector_start);
        QFETCH(int, sector_size);
        const Status erased = download_and_poll(0, command(0x41, address));
        QCOMPARE(erased.status, int(OK));
        QCOMPARE(erased.state, int(dfuDNLOAD_IDLE));

        // The whole flash is compared, not just the sector, so an erase that spills into a
        // neighbour shows up.
        QByteArray expected = image;
        expected.replace(sector_start, sector_size, QByteArray(sector_size, char(0xff)));
        QVERIFY(bench->dump_flash(flash_size) == expected);
    }

    void programming_behaves_like_flash_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("expected_status");
        QTest::addColumn<int>("bytes_programmed");

        // The sector at 0x08004000 is erased first, so its bytes are 0xFF.
        QTest::newRow("erased memory")
            << flash + 0x4000 << QByteArray(2048, 'a') << int(OK) << 2048;
        // Programming can only turn 1 bits into 0, so zeros fit over any old content without an
        // erase.
        QByteArray clears(64, '\0');
        QTest::newRow("only clearing bits of the old image")
            << flash + 0x100 << clears << int(OK) << 64;
        // The image's bytes have their top bit clear, so 0x80 needs a bit set.
        QByteArray sets_a_bit(64, '\0');
        sets_a_bit[10] = char(0x80);
        // The unit stops at the byte it cannot program: the ten zeros before index 10 stay
        // written, and the rest keeps its old content.
        QTest::newRow("a bit to set in the old image")
            << flash + 0x100 << sets_a_bit << int(errPROG) << 10;
        // Only 8 of the 16 bytes fit. The block is refused as a whole, so even those 8 remain
        // unwritten.
        QTest::newRow("across the end of the flash")
            << flash + flash_size - 8 << QByteArray(16, '\0') << int(errADDRESS) << 0;
    }

    void programming_behaves_like_flash() {
        QFETCH(quint32, address);
        QFETCH(QByteArray, data);
        QFETCH(int, expected_status);
        QFETCH(int, bytes_programmed);
        QCOMPARE(download_and_poll(0, command(0x41, flash + 0x4000)).status, int(OK));
        // Keeps `image` in step with the erase, so it can serve as the expected content before the
        // block is written.
        image.replace(0x4000, 0x4000, QByteArray(0x4000, char(0xff)));

        QCOMPARE(download_and_poll(0, command(0x21, address)).status, int(OK));
        const Status written = download_and_poll(2, data);
        QCOMPARE(written.status, expected_status);
        QCOMPARE(written.state, expected_status == OK ? int(dfuDNLOAD_IDLE) : int(dfuERROR));

        const int offset = int(address - flash);
        // Limits the comparison to bytes that exist: the row at the end of the flash has 16 bytes
        // of data but 8 visible ones.
        const int visible = qMin(data.size(), flash_size - offset);
        QByteArray expected = image.mid(offset, visible);
        expected.replace(0, bytes_programmed, data.left(bytes_programmed));
        QCOMPARE(flash_now(offset, visible), expected);
    }

    // The download itself is accepted and reported busy; the bad address appears only in the
    // second status. The error state then holds until CLRSTATUS.
    void set_address_outside_the_memory_fails() {
        const Status status = download_and_poll(0, command(0x21, 0x20000000));
        QCOMPARE(status.status, int(errADDRESS));
        QCOMPARE(status.state, int(dfuERROR));
        QCOMPARE(request(CLRSTATUS), 0);
        QCOMPARE(get_status().state, int(dfuIDLE));
    }

    void upload_blocks_count_from_the_address() {
        QCOMPARE(download_and_poll(0, command(0x21, flash + 0x1000)).status, int(OK));
        QCOMPARE(request(ABORT), 0);
        QCOMPARE(upload(2, 2048), image.mid(0x1000, 2048));
        // Block numbers count in steps of 2048 bytes from block 2, whatever length is requested.
        // Block 5 therefore starts 3 * 2048 bytes after the address, at offset 0x2800, although
        // only 100 bytes are read.
        QCOMPARE(upload(5, 100), image.mid(0x1000 + 3 * 2048, 100));
    }

    void upload_past_the_end_comes_back_short() {
        QCOMPARE(download_and_poll(0, command(0x21, flash + flash_size - 100)).status, int(OK));
        QCOMPARE(request(ABORT), 0);
        QCOMPARE(upload(2, 2048), image.right(100));
        QCOMPARE(get_status().state, int(dfuIDLE)); // a short frame ends the upload
    }

    void descriptor_request_of_length_0_copies_nothing() {
        // Without a buffer: libusb allows it for a transfer of no data.
        QCOMPARE(libusb_control_transfer(handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                         LIBUSB_DT_STRING << 8 | 3, 0, nullptr, 0, 1000),
                 0);
        QCOMPARE(get_status().state, int(dfuIDLE));
    }

    void requests_out_of_state_stall() {
        // Deliberately without an abort, so the unit is in dfuDNLOAD_IDLE when the upload arrives.
        QCOMPARE(download_and_poll(0, command(0x21, flash)).state, int(dfuDNLOAD_IDLE));
        int result = 0;
        QVERIFY(upload(2, 16, &result).isNull()); // uploading needs an idle bootloader
        QCOMPARE(result, int(LIBUSB_ERROR_PIPE));
        const Status stalled = get_status();
        QCOMPARE(stalled.state, int(dfuERROR));
        QCOMPARE(stalled.status, int(errSTALLEDPKT));
        QCOMPARE(request(ABORT), int(LIBUSB_ERROR_PIPE)); // only a status clear leaves dfuERROR
        QCOMPARE(request(CLRSTATUS), 0);
        const Status cleared = get_status();
        QCOMPARE(cleared.state, int(dfuIDLE));
        QCOMPARE(cleared.status, int(OK));
    }

    void leaving_takes_the_unit_off_the_bus_for_a_while() {
        QCOMPARE(download_and_poll(0, command(0x21, flash)).status, int(OK));
        QCOMPARE(download(2, QByteArray()), 0); // zero length: leave the bootloader
        QElapsedTimer gone;
        gone.start();
        QCOMPARE(get_status().state, int(dfuMANIFEST)); // the unit's last answer
        unsigned char state = 0;
        QCOMPARE(libusb_control_transfer(handle, in_request, GETSTATE, 0, 0, &state, 1, 1000),
                 int(LIBUSB_ERROR_NO_DEVICE));
        QCOMPARE(device_count(), 0);

        // The time limit keeps a unit that never returns from hanging the test; the device count
        // below then fails.
        while (device_count() == 0 && gone.elapsed() < return_ms + 5000)
            QThread::msleep(10);
        // Allows 20 ms of timing slack, so a return after 480 ms still passes.
        QVERIFY(gone.elapsed() >= return_ms - 20);
        QCOMPARE(device_count(), 1);
        // Back as a new device: the old handle stays dead, a new one finds it idle.
        QCOMPARE(libusb_control_transfer(handle, in_request, GETSTATE, 0, 0, &state, 1, 1000),
                 int(LIBUSB_ERROR_NO_DEVICE));
        // A handle whose device is gone must still be closed before it is replaced.
        libusb_close(handle);
        handle = open_unit();
        QVERIFY(handle);
        QCOMPARE(get_status().state, int(dfuIDLE));
    }

    void claimed_unit_is_busy_for_another_process() {
        // dfu-util runs as a process of its own while this test holds the claim on interface 0.
        // The same command succeeds once the claim is released, which shows that the claim alone
        // was in the way.
        const auto other = bench->dfu_util(
            {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", bench->file("otp.bin")});
        QVERIFY(other.exit_code != 0);
        QVERIFY2(other.output.contains("LIBUSB_ERROR_BUSY"), qPrintable(other.output));
        QCOMPARE(libusb_release_interface(handle, 0), 0);
        QCOMPARE(bench
                     ->dfu_util({"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U",
                                 bench->file("otp.bin")})
                     .exit_code,
                 0);
    }

    // The unit stays on the bus; only opening it is refused, for as many opens as asked.
    void access_denied_refuses_opens_only() {
        QCOMPARE(bench->vunit({"fault", "access-denied", "--times", "2"}).exit_code, 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            libusb_device** list = nullptr;
            QCOMPARE(int(libusb_get_device_list(context, &list)), 1);
            libusb_device_handle* refused = nullptr;
            // Calls libusb directly because open_unit() returns null for any failure and would
            // hide the error code.
            QCOMPARE(libusb_open(list[0], &refused), int(LIBUSB_ERROR_ACCESS));
            QVERIFY(!refused);
            libusb_free_device_list(list, 1);
        }
        QCOMPARE(upload(2, 16).size(), 16); // the handle opened before works on
        // Both refusals are used up, so the third open succeeds, even with the first handle still
        // open.
        libusb_device_handle* opened = open_unit();
        QVERIFY(opened);
        libusb_close(opened);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestVunitProtocol)
#include "test_vunit_protocol.moc"
