/*
 * Runs SM_A's loop in its own thread against a fake dfu-util and checks the order of its signals,
 * the dfu-util calls it makes and the pauses between them. Without a unit the loop repeats A0, A1
 * and A2; a unit that was read is polled from A4, where a pending command leads to A5 or A6; a
 * failed read leads to A7 or to another pass. The test thread changes the fake's listing, flash or
 * exit statuses while the loop runs, waits for recorded counts, and then compares the recorded
 * names.
 */
#include "fake_dfu_util.h"
#include "log_capture.h"
#include "poll_hold.h"
#include "run_fault.h"
#include "sm_a.h"
#include "unit_files.h"
#include "worker_recorder.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <mutex>

using namespace unit_files;

namespace {

const int restart_ms = 20;
// Differs from restart_ms, so a loop that used the restart delay between polls would pause 20 ms
// and fail the check for 45.
const int poll_ms = 45;
const int wait_ms = 15000;

// One whole pass in the order of its signals. The lost-listing test cuts the record into pieces of
// this length, so a signal added to the pass has to be added here too.
const QStringList pass_without_unit = {"A0_entered", "A1_entered", "NoDevConn", "A2_entered",
                                       "scanning"};

// Gaps from every entry named `from` to the entry right after it, when that one is `to`.
std::vector<qint64> gaps_ms(const std::vector<WorkerRecorder::Entry>& entries, const QString& from,
                            const QString& to) {
    // Only direct neighbours count. A read also emits NoDevConn, but DevConn or DeviceError
    // follows it there, so that entry adds no gap to the restart pauses.
    std::vector<qint64> out;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty record.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].name == from && entries[i + 1].name == to) {
            // The division drops the fraction, so a gap of 44.9 ms gives 44 and fails a check for
            // at least 45.
            out.push_back((entries[i + 1].at_ns - entries[i].at_ns) / 1000000);
        }
    }
    return out;
}

} // namespace

class TestSM_A_Loop : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row too, so each row gets its own
    // worker, fake and folder.
    void init();
    void cleanup();

    void lost_listings_start_over_without_reading_data();
    void lost_listings_start_over_without_reading();
    void listed_unit_is_read_once_then_polled();
    void unplugged_unit_is_read_again_when_back();
    void failed_read_parks_until_the_unit_changes_data();
    void failed_read_parks_until_the_unit_changes();
    void failed_read_is_made_again_at_the_next_pass_data();
    void failed_read_is_made_again_at_the_next_pass();
    void replacing_unit_is_read_from_the_default_record();
    void upload_and_compare_reports_its_result_data();
    void upload_and_compare_reports_its_result();
    void download_starts_a_new_pass_data();
    void download_starts_a_new_pass();
    void command_without_connected_unit_is_dropped();
    void command_pending_when_another_unit_is_listed_is_dropped();
    void later_command_wins();
    void stop_while_sleeping_in_A4_finishes_the_pending_command();
    void stop_is_seen_in_A1_without_unit();
    void stop_is_seen_while_parked_in_A7();
    void destructor_stops_the_running_loop();

private:
    // held: the loop is held in its first poll after A4_entered (see PollHold).
    void start_worker(int restart_delay_ms = restart_ms, int poll_interval_ms = poll_ms,
                      bool held = false);
    QString desired_path() const { return files->path() + "/desired.bin"; }
    QString upload_path() const { return files->path() + "/uploaded.bin"; }

    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<FakeDfuUtil> fake;
    std::unique_ptr<SM_A> worker;
    std::unique_ptr<WorkerRecorder> recorder;
    // Null unless start_worker() was asked to hold the loop.
    std::unique_ptr<PollHold> hold;
    // The same bytes as the file at desired_path(), kept to fill the fake's flash and to compare
    // with what was downloaded.
    QByteArray desired;
};

void TestSM_A_Loop::init() {
    files = std::make_unique<QTemporaryDir>();
    fake = std::make_unique<FakeDfuUtil>();
    // No unit is listed at first; a test attaches one before or after it starts the worker,
    // depending on whether it needs passes without a unit.
    detach(*fake);
    desired = image("C2");
    QVERIFY(write_file(desired_path(), desired));
}

void TestSM_A_Loop::cleanup() {
    // A held loop sleeps on a semaphore and cannot see the stop request, so without this the wait
    // below would time out. A second release() does nothing, so a test may have released it
    // already.
    if (hold) {
        hold->release();
    }
    // Null after the destructor test, which deletes the worker itself.
    if (worker) {
        worker->do_stop();
        QVERIFY(worker->wait(wait_ms));
    }
    // The thread has ended by now, so nothing is emitted while the recorder goes. The fake and the
    // folder go last because the worker's dfu-util runs use them.
    recorder.reset();
    worker.reset();
    hold.reset();
    fake.reset();
    files.reset();
}

// The delays, the recorder and the hold are all in place before start(), so they apply from the
// first pass and the record begins with its A0_entered.
void TestSM_A_Loop::start_worker(int restart_delay_ms, int poll_interval_ms, bool held) {
    worker = std::make_unique<SM_A>(files->path() + "/desired.dfu", desired_path(), upload_path());
    worker->restart_delay_ms = restart_delay_ms;
    worker->poll_interval_ms = poll_interval_ms;
    recorder = std::make_unique<WorkerRecorder>(worker.get());
    if (held) {
        hold = std::make_unique<PollHold>(worker.get());
    }
    worker->start();
}

void TestSM_A_Loop::lost_listings_start_over_without_reading_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<int>("list_exit");
    QTest::newRow("banner only") << "dfu-util 0.11\n\n" << 0;
    QTest::newRow("no output") << "" << 0;
    // Two units at once count as none: the loop does not choose between them.
    QTest::newRow("two units") << FakeDfuUtil::unit_listing(first_serial) +
                                      FakeDfuUtil::unit_listing(second_serial)
                               << 0;
    QTest::newRow("three lines") << FakeDfuUtil::unit_listing(first_serial, 3) << 0;
    QTest::newRow("five lines") << FakeDfuUtil::unit_listing(first_serial, 5) << 0;
    // The listing itself is one that other tests get a unit read from, so here the exit status
    // alone makes the loop discard it.
    QTest::newRow("list fails") << FakeDfuUtil::unit_listing(first_serial) << 74;
}

void TestSM_A_Loop::lost_listings_start_over_without_reading() {
    QFETCH(QString, listing);
    QFETCH(int, list_exit);
    fake->set_listing(listing);
    fake->set_exit("list", list_exit);
    // OTP and flash hold readable data, so a read made by mistake would succeed and show up among
    // the calls and signals.
    fake->set_otp(otp());
    fake->set_flash(desired);
    start_worker();

    // The fourth A0_entered proves three completed passes, which gives the three pauses needed
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 4, wait_ms);
    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));

    // Nothing but whole passes without a unit, ended at the stop check of A1.
    QStringList names = recorder->names();
    // The stop cuts the last pass short after A1. Stopped in the fourth pass, the record has 3 * 5
    // + 2 = 17 names, and 15 are left to compare once these two are removed.
    QCOMPARE(names.mid(names.size() - 2), QStringList({"A0_entered", "A1_entered"}));
    names.removeLast();
    names.removeLast();
    QVERIFY(names.size() % pass_without_unit.size() == 0);
    for (int at = 0; at < names.size(); at += pass_without_unit.size()) {
        QCOMPARE(names.mid(at, pass_without_unit.size()), pass_without_unit);
    }
    for (const QString& call : fake->calls()) {
        QCOMPARE(call, QString("-d 0483 -l"));
    }
    // Every pass but possibly the very first of the process pauses before its scan.
    const std::vector<qint64> pauses = gaps_ms(recorder->entries(), "NoDevConn", "A2_entered");
    QVERIFY(pauses.size() >= 3);
    // Starts at 1 because the first pause may belong to the first pass of the process, which skips
    // the delay.
    for (size_t i = 1; i < pauses.size(); ++i) {
        QVERIFY2(pauses[i] >= restart_ms, qPrintable(QString::number(pauses[i])));
    }
}

void TestSM_A_Loop::listed_unit_is_read_once_then_polled() {
    start_worker();
    // Waits for a second pass before attaching, so that the loop is known to run without a unit
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 2, wait_ms);
    attach(*fake, first_serial, otp(), desired);

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A4_entered") >= 4, wait_ms);
    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));

    const QStringList names = recorder->names();
    const int read_at =
        recorder->find_run({"A2_entered", "scanning", "readingInfo", "NoDevConn", "DevConn",
                            "A4_entered", "A2_entered", "scanning", "A4_entered"});
    QVERIFY2(read_at >= 0, qPrintable(names.join(", ")));
    // Before it: passes without a unit; after it: polls that only list the unit again.
    QCOMPARE(names.mid(read_at - 3, 3), QStringList({"A0_entered", "A1_entered", "NoDevConn"}));
    // The run found above has DevConn at read_at + 4, so this starts at the first A4_entered. Four
    // polls give 3 * 3 + 1 = 10 names; without the closing A4_entered, 9 remain, which are three
    // whole groups.
    QStringList polls = names.mid(read_at + 5);
    QCOMPARE(polls.last(), QString("A4_entered"));
    polls.removeLast();
    QVERIFY(polls.size() % 3 == 0);
    for (int at = 0; at < polls.size(); at += 3) {
        QCOMPARE(polls.mid(at, 3), QStringList({"A4_entered", "A2_entered", "scanning"}));
    }
    // Together with the two upload counts below, this shows that later polls rely on the listing
    // and do not read the unit again.
    QCOMPARE(recorder->count("readingInfo"), 1);
    QCOMPARE(calls_with(*fake, "-a 2 -s 0x1FFF7800:512 -U"), 1);
    QCOMPARE(calls_with(*fake, "-a 0 -s 0x08000000:2048 -U"), 1);
    for (qint64 pause : gaps_ms(recorder->entries(), "A4_entered", "A2_entered")) {
        QVERIFY2(pause >= poll_ms, qPrintable(QString::number(pause)));
    }

    // device_info belongs to the worker's thread; it is read here after wait() has returned, when
    // nothing writes to it any more.
    QVERIFY(worker->device_info.valid);
    QCOMPARE(worker->device_info.device_type, Device::MORV);
    QCOMPARE(worker->device_info.FW_revision, QString("C2"));
    QVERIFY(worker->device_info.FW_info.valid);
}

void TestSM_A_Loop::unplugged_unit_is_read_again_when_back() {
    attach(*fake, first_serial, otp(), desired);
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    detach(*fake);
    const QStringList lost = {"A4_entered", "A2_entered", "scanning",
                              "A0_entered", "A1_entered", "NoDevConn"};
    QTRY_VERIFY_WITH_TIMEOUT(recorder->has_run(lost), wait_ms);
    // The first read left the same run of names that the second one will. Searching from here on
    // keeps the earlier one from matching.
    const int lost_at = recorder->find_run(lost);

    attach(*fake, first_serial, otp(), desired);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    QVERIFY(recorder->has_run({"A2_entered", "scanning", "readingInfo", "NoDevConn", "DevConn"},
                              lost_at));
    QCOMPARE(calls_with(*fake, "-a 2 -s 0x1FFF7800:512 -U"), 2);
}

void TestSM_A_Loop::failed_read_parks_until_the_unit_changes_data() {
    QTest::addColumn<QString>("listing_after");
    QTest::addColumn<bool>("new_unit_is_read");
    // Each of the three listings ends the parking, but only a single other unit can be read at
    // once. No unit and two units both lead to passes without a read.
    QTest::newRow("unit leaves") << "dfu-util 0.11\n\n" << false;
    QTest::newRow("another unit takes its place")
        << FakeDfuUtil::unit_listing(second_serial) << true;
    QTest::newRow("another unit joins")
        << FakeDfuUtil::unit_listing(first_serial) + FakeDfuUtil::unit_listing(second_serial)
        << false;
}

void TestSM_A_Loop::failed_read_parks_until_the_unit_changes() {
    QFETCH(QString, listing_after);
    QFETCH(bool, new_unit_is_read);
    // The OTP read fails without an error text set for it, and the loop parks in A7. The errors
    // with a text in failed_read_is_made_again_at_the_next_pass do not park it.
    fake->set_exit("upload_otp", 74);
    attach(*fake, first_serial, otp(), desired);
    start_worker();

    const QStringList parked = {"A2_entered",  "scanning",   "readingInfo", "NoDevConn",
                                "DeviceError", "A7_entered", "scanning"};
    QTRY_VERIFY_WITH_TIMEOUT(recorder->has_run(parked), wait_ms);
    QCOMPARE(recorder->errors(), QStringList({"Opening DFU capable USB device...\n"}));

    // Parked: the unit is listed again and again, silently and without being read.
    const int signals_when_parked = recorder->names().size();
    // Three more listings prove that the loop is still running, so the unchanged number of signals
    // means silence and not a stalled thread.
    const int lists_when_parked = calls_with(*fake, "-d 0483 -l");
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(*fake, "-d 0483 -l") >= lists_when_parked + 3, wait_ms);
    QCOMPARE(recorder->names().size(), signals_when_parked);
    QCOMPARE(recorder->names().last(), QString("scanning"));
    QCOMPARE(calls_with(*fake, "-a 2 -s 0x1FFF7800:512 -U"), 1);
    for (qint64 pause : gaps_ms(recorder->entries(), "DeviceError", "A7_entered")) {
        QVERIFY(pause < 1000); // A7 is entered at once; the pauses come after
    }

    // The read is repaired before the listing changes, so that a new unit does not fail as the
    // first one did.
    fake->set_exit("upload_otp", 0);
    fake->set_listing(listing_after);
    // The search starts at the last name recorded while parked. With 10 names that is index 9, the
    // scanning of A7, so the new pass has to follow directly from it.
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder->has_run({"scanning", "A0_entered", "A1_entered", "NoDevConn"},
                          signals_when_parked - 1),
        wait_ms);
    if (new_unit_is_read) {
        QTRY_COMPARE_WITH_TIMEOUT(recorder->count("DevConn"), 1, wait_ms);
    } else {
        // A third A0_entered means that the pass after the parking ran to its end, which gives a
        // wrong read the chance to show.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 3, wait_ms);
        QCOMPARE(recorder->count("readingInfo"), 1);
    }
}

// Another program's claim, a full disk, or the unit's own fault in the information block's read
// after its OTP block answered: the worker says whose fault it was and reads the unit again at
// the next passes instead of waiting for it to be unplugged.
void TestSM_A_Loop::failed_read_is_made_again_at_the_next_pass_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("error");
    QTest::addColumn<DFU::RunFault>("fault");
    QTest::newRow("OTP block, claimed by another program")
        << "upload_otp"
        << "dfu-util: Cannot claim interface - LIBUSB_ERROR_BUSY\n"
        << DFU::RunFault::interface_busy;
    QTest::newRow("information block, disk full")
        << "upload_fw"
        << "dfu-util: Could not write 2048 bytes to file 3: No space left on device\n"
        << DFU::RunFault::disk_full;
    QTest::newRow("information block, the unit's stall")
        << "upload_fw"
        << "dfu-util: dfuse_upload: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)\n"
        << DFU::RunFault::unit_failed;
}

void TestSM_A_Loop::failed_read_is_made_again_at_the_next_pass() {
    QFETCH(QString, verb);
    QFETCH(QString, error);
    QFETCH(DFU::RunFault, fault);
    // The exit status is 74 in every row; the verb picks the read that fails, and the error text
    // tells the faults apart.
    fake->set_exit(verb, 74);
    fake->write(verb + ".err", error.toUtf8());
    attach(*fake, first_serial, otp(), desired);
    start_worker();

    // The unit stays attached throughout, so three errors mean three separate attempts to read it.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DeviceError") >= 3, wait_ms);
    QCOMPARE(recorder->count("A7_entered"), 0);
    QCOMPARE(recorder->count("DevConn"), 0);
    const std::vector<DFU::RunFault> faults = recorder->faults();
    QVERIFY(std::all_of(faults.begin(), faults.end(), [&](DFU::RunFault f) { return f == fault; }));
    // all_of() is also true for an empty list; this makes sure that there were faults to compare.
    QVERIFY(int(faults.size()) >= 3);

    // With the cause gone, the same unit is read without having been unplugged.
    fake->set_exit(verb, 0);
    fake->remove(verb + ".err");
    QTRY_COMPARE_WITH_TIMEOUT(recorder->count("DevConn"), 1, wait_ms);
}

void TestSM_A_Loop::replacing_unit_is_read_from_the_default_record() {
    // What a receiver copies at each sig_DevConn, in the emitting thread.
    std::mutex copies_mutex;
    std::vector<DFU::DeviceInfo> copies;
    attach(*fake, first_serial, otp(), desired);
    start_worker();
    QObject::connect(worker.get(), &SM_A::sig_DevConn, [&] {
        std::lock_guard<std::mutex> lock(copies_mutex);
        copies.push_back(worker->device_info);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);

    // The second unit's firmware is built for another product, so its read sets no revision.
    attach(*fake, second_serial, otp(3), image("B7", 11));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    // Once wait() has returned, the emitting thread is gone, so the copies are read below without
    // the mutex.
    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));

    // Read without a new pass ...
    QVERIFY(recorder->has_run(
        {"A4_entered", "A2_entered", "scanning", "readingInfo", "NoDevConn", "DevConn"}));
    QCOMPARE(recorder->count("A0_entered"), 1);
    // ... yet nothing of the first unit carries over.
    QVERIFY(copies.size() == 2);
    QCOMPARE(copies[0].FW_revision, QString("C2"));
    QVERIFY(copies[1].valid);
    QCOMPARE(copies[1].device_type, Device::MORV);
    // isNull() is stricter than isEmpty(): it holds for a string that was never set, not for one
    // set to empty text. A leftover from the first unit would be "C2".
    QVERIFY(copies[1].FW_revision.isNull());
    QVERIFY(!copies[1].FW_info.valid);
    QVERIFY(worker->device_info.FW_revision.isNull());
}

void TestSM_A_Loop::upload_and_compare_reports_its_result_data() {
    QTest::addColumn<int>("changed_byte");
    QTest::addColumn<int>("upload_exit");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("log_line");
    QTest::newRow("same image") << -1 << 0 << "FwUploadedMatches"
                                << "Uploaded FW matches";
    QTest::newRow("one byte differs") << 200000 << 0 << "FwUploadedDiffers"
                                      << "Uploaded FW does not match";
    // The upload takes 402612 bytes, so 402611 is the index of the last one; a comparison that
    // stopped a byte early would miss it.
    QTest::newRow("last byte differs") << 402611 << 0 << "FwUploadedDiffers"
                                       << "Uploaded FW does not match";
    // The flash equals the desired image here, yet a failed upload has to be reported as a
    // difference and not as a match.
    QTest::newRow("upload fails") << -1 << 74 << "FwUploadedDiffers"
                                  << "Uploaded FW does not match";
}

void TestSM_A_Loop::upload_and_compare_reports_its_result() {
    QFETCH(int, changed_byte);
    QFETCH(int, upload_exit);
    QFETCH(QString, result);
    QFETCH(QString, log_line);
    attach(*fake, first_serial, otp(), image("C2", 3, changed_byte));
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    fake->set_exit("upload_fw", upload_exit); // after the read, which uses the same verb

    LogCapture log;
    worker->set_command(SM_A::upload_and_compare);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(result) == 1, wait_ms);
    // The result is emitted before the loop is back in A4, so the rest of the run needs a wait of
    // its own.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->has_run({"A4_entered", "A6_entered", "FwUploading", result,
                                                "A2_entered", "scanning", "A4_entered"}),
                             wait_ms);
    QCOMPARE(worker->get_command(), SM_A::none);
    QCOMPARE(recorder->count("FwUploadedMatches") + recorder->count("FwUploadedDiffers"), 1);
    QCOMPARE(calls_with(*fake, "-a 0 -s 0x08000000:402612 -U " + upload_path()), 1);
    QVERIFY(log.lines().contains("Debug: " + log_line));
    // Comparing does not change the unit, so polling goes on without another read; a download, in
    // contrast, starts a new pass.
    QCOMPARE(recorder->count("readingInfo"), 1);
}

void TestSM_A_Loop::download_starts_a_new_pass_data() {
    QTest::addColumn<int>("download_exit");
    QTest::newRow("download succeeds") << 0;
    // FwDownloaded tells that the run has ended, not that it succeeded: the signals are the same
    // in both rows.
    QTest::newRow("download fails") << 74;
}

void TestSM_A_Loop::download_starts_a_new_pass() {
    QFETCH(int, download_exit);
    fake->set_exit("download", download_exit);
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);

    worker->set_command(SM_A::download);
    // The unit is still listed after the download, so the new pass reads it again.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    QVERIFY(recorder->has_run({"A4_entered", "A5_entered", "FwDownloading", "FwDownloaded",
                               "A0_entered", "A1_entered", "NoDevConn", "A2_entered", "scanning",
                               "readingInfo"}));
    QCOMPARE(recorder->count("FwDownloaded"), 1);
    QCOMPARE(worker->get_command(), SM_A::none);
    // The proven image, sealed in memory: never the file at desired_path() again.
    QCOMPARE(calls_with(*fake, "-d 0483 -a 0 -s 0x08000000:leave -D /dev/fd/"), 1);
    if (download_exit == 0) {
        QCOMPARE(fake->downloaded(), desired);
    }
    const std::vector<qint64> pauses = gaps_ms(recorder->entries(), "NoDevConn", "A2_entered");
    QVERIFY(!pauses.empty());
    // The last pause is the one of the pass after the download. An earlier one could be the first
    // of the process, which may be shorter.
    QVERIFY(pauses.back() >= restart_ms);
}

void TestSM_A_Loop::command_without_connected_unit_is_dropped() {
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 1, wait_ms);
    // The command is taken in A4, which the loop does not reach without a unit.
    worker->set_command(SM_A::download);
    // Not taken up without a unit, and gone with the next pass.
    QTRY_COMPARE_WITH_TIMEOUT(worker->get_command(), SM_A::none, wait_ms);

    attach(*fake, first_serial, otp(), desired);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    // Three more polls give a command that had survived the chance to be carried out before its
    // absence is checked.
    const int polls = recorder->count("A4_entered");
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A4_entered") >= polls + 3, wait_ms);
    QCOMPARE(recorder->count("A5_entered"), 0);
    QCOMPARE(calls_with(*fake, " -D "), 0);
}

void TestSM_A_Loop::command_pending_when_another_unit_is_listed_is_dropped() {
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);

    // While a poll's listing runs, the unit is swapped for another and a download is asked
    // for: meant for the first unit, it must not be carried out on the second.
    fake->hold("list");
    // Counted after the hold is set, so the next call to appear is a listing that runs under it.
    const int lists = calls_with(*fake, "-d 0483 -l");
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(*fake, "-d 0483 -l") > lists, wait_ms);
    attach(*fake, second_serial, otp(), image("C1"));
    worker->set_command(SM_A::download);
    fake->release("list");

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    const int polls = recorder->count("A4_entered");
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A4_entered") >= polls + 3, wait_ms);
    QCOMPARE(recorder->count("A5_entered"), 0);
    QCOMPARE(calls_with(*fake, " -D "), 0);
    // The other unit was found by a poll, so the command was dropped by the change of unit and not
    // by the start of a new pass.
    QCOMPARE(recorder->count("A0_entered"), 1); // read without a new pass
    QCOMPARE(worker->get_command(), SM_A::none);
}

void TestSM_A_Loop::later_command_wins() {
    // The firmware information read is held while both requests are made.
    fake->hold("upload_fw");
    attach(*fake, first_serial, otp(), desired);
    start_worker();
    // With the read held, the loop cannot reach A4, so both commands arrive before either can be
    // taken. There is room for one, and the second replaces the first.
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(*fake, "-a 0 -s 0x08000000:2048 -U") == 1, wait_ms);
    worker->set_command(SM_A::download);
    worker->set_command(SM_A::upload_and_compare);
    fake->release("upload_fw");

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("FwUploadedMatches") == 1, wait_ms);
    QVERIFY(recorder->has_run(
        {"DevConn", "A4_entered", "A6_entered", "FwUploading", "FwUploadedMatches"}));
    QCOMPARE(recorder->count("A5_entered"), 0);
    QCOMPARE(calls_with(*fake, " -D "), 0);
}

void TestSM_A_Loop::stop_while_sleeping_in_A4_finishes_the_pending_command() {
    attach(*fake, first_serial, otp(), desired);
    start_worker(restart_ms, poll_ms, true);
    // Past the stop check that follows the emission, within the sleep.
    QVERIFY(hold->wait_until_held(wait_ms));
    // The command is set before the stop, and the loop is released only after both. It therefore
    // wakes with both pending, and the order of the signals shows that it carries out the command
    // first.
    worker->set_command(SM_A::upload_and_compare);
    worker->do_stop();
    QVERIFY(worker->is_stopping());
    hold->release();

    QVERIFY(worker->wait(wait_ms));
    QStringList names = recorder->names();
    // indexOf() compares whole strings, so the earlier NoDevConn does not match. Comparing through
    // to the end also proves that the loop stopped at the next A4_entered.
    QCOMPARE(names.mid(names.indexOf("DevConn")),
             QStringList({"DevConn", "A4_entered", "A6_entered", "FwUploading", "FwUploadedMatches",
                          "A2_entered", "scanning", "A4_entered"}));
}

void TestSM_A_Loop::stop_is_seen_in_A1_without_unit() {
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 2, wait_ms);
    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));
    const QStringList names = recorder->names();
    QCOMPARE(names.mid(names.size() - 2), QStringList({"A0_entered", "A1_entered"}));
}

void TestSM_A_Loop::stop_is_seen_while_parked_in_A7() {
    fake->set_exit("upload_otp", 1);
    attach(*fake, first_serial, otp(), desired);
    start_worker();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A7_entered") == 1, wait_ms);
    // Two further listings make sure that the loop is repeating its scan within A7 when the stop
    // arrives, not just entering it.
    const int lists = calls_with(*fake, "-d 0483 -l");
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(*fake, "-d 0483 -l") >= lists + 2, wait_ms);

    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));
    const QStringList names = recorder->names();
    // The scans in A7 are silent after the first, and the stop adds no signal, so the record ends
    // as it did when parked.
    QCOMPARE(names.mid(names.size() - 3), QStringList({"DeviceError", "A7_entered", "scanning"}));
}

void TestSM_A_Loop::destructor_stops_the_running_loop() {
    // Made before the worker, so that the line from its constructor is the first one captured.
    LogCapture log;
    attach(*fake, first_serial, otp(), desired);
    start_worker();
    QCOMPARE(log.lines().value(0), QString("Debug: SM_A created"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A4_entered") >= 2, wait_ms);

    // Takes the worker out of its unique_ptr, so that cleanup() finds null and does not touch the
    // deleted object.
    SM_A* running = worker.release();
    delete running;
    QVERIFY(log.lines().contains("Debug: SM_A: Waiting in dtor"));
    // The recorder outlives the worker here, and its entries can still be read.
    const QStringList names = recorder->names();
    // The destructor lets the loop run on to its stop check after A4_entered instead of cutting it
    // off in the middle of a poll.
    QCOMPARE(names.last(), QString("A4_entered"));
    QCOMPARE(recorder->count("A3_entered"), 0);
}

QTEST_GUILESS_MAIN(TestSM_A_Loop)
#include "test_sm_a_loop.moc"
