/*
 * Runs the SM_A worker thread against a scripted FakeDfuUtil and checks which unit it reads and
 * writes and which commands it drops. A test sets the fake's listing and exit codes, calls
 * start_worker and steers the worker with set_command, while FactRecorder notes the worker's
 * signals in their order. The assertions compare that record with the command lines the fake was
 * called with. Receivers must be connected before the thread starts, and the thread must have
 * ended before the recorder is destroyed.
 */
#include "fake_dfu_util.h"
#include "poll_hold.h"
#include "scan.h"
#include "sm_a.h"
#include "unit_files.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using namespace unit_files;

namespace {

const int restart_ms = 20;
const int wait_ms = 15000;
// Starts with a space because it is matched as the end of a call; a call that ends with it names
// both the serial and the port of the first unit.
const QString names_first_unit = " -S " + first_serial + " -p 1-1.2";

// The worker's reports that carry facts, with their values, in emission order.
class FactRecorder {
public:
    // The connections are direct, so each lambda runs in the emitting thread before the worker
    // goes on, and the record keeps the order of emission. Their context object is the worker, not
    // the recorder: destroying the recorder does not disconnect them, so the thread has to be
    // finished first.
    explicit FactRecorder(SM_A* worker) {
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            worker, &SM_A::sig_UnitSelected, worker,
            [this](const QString& serial, const QString& path) {
                add("UnitSelected " + serial + " " + path);
            },
            direct);
        QObject::connect(
            worker, &SM_A::sig_ListingUnusable, worker,
            [this](DFU::ListingIssue issue) {
                // add() takes the same non-recursive mutex, so it has to return before the lock
                // below is taken; called under that lock it would block the worker on itself.
                add("ListingUnusable");
                std::lock_guard<std::mutex> lock(mutex);
                listing_issues.push_back(issue);
            },
            direct);
        QObject::connect(
            worker, &SM_A::sig_FwDownloadResult, worker,
            [this](int code) { add(QString("FwDownloadResult %1").arg(code)); }, direct);
        QObject::connect(
            worker, &SM_A::sig_FwWriteJudged, worker,
            [this](const DFU::WriteOutcome& outcome) {
                add(QString("FwWriteJudged %1").arg(outcome.written() ? "written" : "failed"));
            },
            direct);
        QObject::connect(
            worker, &SM_A::sig_FwUploadFailed, worker,
            [this](int code, bool listed) {
                // The flag becomes part of the entry: code 74 with the unit still listed gives
                // "FwUploadFailed 74 listed", code -1 without it gives "FwUploadFailed -1".
                add(QString("FwUploadFailed %1%2").arg(code).arg(listed ? " listed" : ""));
            },
            direct);
        const std::vector<std::pair<void (SM_A::*)(), QString>> plain = {
            {&SM_A::sig_readingInfo, "readingInfo"},
            {&SM_A::sig_DevConn, "DevConn"},
            {&SM_A::sig_CommandDropped, "CommandDropped"},
            {&SM_A::sig_FwDownloading, "FwDownloading"},
            {&SM_A::sig_DownloadStarted, "DownloadStarted"},
            {&SM_A::sig_FwDownloaded, "FwDownloaded"},
            {&SM_A::sig_FwUploadedDiffers, "FwUploadedDiffers"},
            {&SM_A::sig_FwUploadedMatches, "FwUploadedMatches"},
            {&SM_A::sig_A0_entered, "A0_entered"},
            {&SM_A::sig_A4_entered, "A4_entered"},
        };
        for (const auto& [signal, name] : plain) {
            // The init-capture gives each lambda its own copy of the name, since the table is
            // destroyed when the constructor returns.
            QObject::connect(
                worker, signal, worker, [this, name = name] { add(name); }, direct);
        }
    }
    // Returns a copy made under the lock, because the worker may go on recording. Two calls may
    // differ, so a test that compares positions takes one copy and keeps to it.
    QStringList names() const {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }
    // Matches whole entries: "FwDownloadResult" alone counts none, as the entry carries its code.
    int count(const QString& name) const { return names().count(name); }
    // The issue of every sig_ListingUnusable, in order.
    std::vector<DFU::ListingIssue> issues() const {
        std::lock_guard<std::mutex> lock(mutex);
        return listing_issues;
    }
    // `run` appears in this order, each entry somewhere after the one before.
    bool has_in_order(const QStringList& run) const {
        // Index of the entry looked for next. For a run of A, B and a record of A, X, B it becomes
        // 1, 1, 2 and the result is true; for a record of B, A it ends at 1 and the result is
        // false. The size test comes first because run[at] is out of range once the run is
        // complete.
        int at = 0;
        for (const QString& name : names()) {
            if (at < run.size() && name == run[at]) {
                ++at;
            }
        }
        return at == run.size();
    }

private:
    void add(const QString& name) {
        std::lock_guard<std::mutex> lock(mutex);
        recorded << name;
    }
    // Guards both lists, which the worker's thread writes and the test's thread reads; mutable so
    // that the const readers can lock it.
    mutable std::mutex mutex;
    QStringList recorded;
    std::vector<DFU::ListingIssue> listing_issues;
};

} // namespace

class TestSM_A_UnitSelection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void reads_and_transfers_name_the_listed_unit();
    void failed_verifying_upload_is_reported();
    void unusable_listing_is_reported_data();
    void unusable_listing_is_reported();
    void download_is_dropped_unless_the_same_unit_is_alone_data();
    void download_is_dropped_unless_the_same_unit_is_alone();
    void no_download_begins_after_a_stop_request();
    void command_is_carried_out_only_for_its_unit_data();
    void command_is_carried_out_only_for_its_unit();
    void verification_for_another_unit_reports_that_none_was_made();
    void pending_command_is_reported_before_the_next_unit();

private:
    // held: the loop is held in its first poll after A4_entered (see PollHold).
    // before_start: connects more receivers to the worker before its first report.
    void start_worker(int poll_interval_ms, bool held = false,
                      const std::function<void()>& before_start = {});
    QString desired_path() const { return files->path() + "/desired.bin"; }
    QString upload_path() const { return files->path() + "/uploaded.bin"; }

    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<FakeDfuUtil> fake;
    std::unique_ptr<SM_A> worker;
    std::unique_ptr<FactRecorder> recorder;
    std::unique_ptr<PollHold> hold;
};

// Each test begins with no unit listed and C2 as the desired image, so a unit attached with C1
// differs from it and one attached with C2 matches.
void TestSM_A_UnitSelection::init() {
    files = std::make_unique<QTemporaryDir>();
    fake = std::make_unique<FakeDfuUtil>();
    detach(*fake);
    QVERIFY(write_file(desired_path(), image("C2")));
}

// A test that failed midway may have left the worker in the hold. It is released first, as a held
// worker could not act on the stop request and the wait would run out. The objects are destroyed
// only after the thread has ended.
void TestSM_A_UnitSelection::cleanup() {
    if (hold) {
        hold->release();
    }
    if (worker) {
        worker->do_stop();
        QVERIFY(worker->wait(wait_ms));
    }
    recorder.reset();
    worker.reset();
    hold.reset();
    fake.reset();
    files.reset();
}

// Qt calls receivers in the order they were connected, so the recorder has a report before the
// receivers added by before_start or the hold get it. The thread starts last, so that even the
// first A0_entered is recorded.
void TestSM_A_UnitSelection::start_worker(int poll_interval_ms, bool held,
                                          const std::function<void()>& before_start) {
    worker = std::make_unique<SM_A>(files->path() + "/desired.dfu", desired_path(), upload_path());
    worker->restart_delay_ms = restart_ms;
    worker->poll_interval_ms = poll_interval_ms;
    recorder = std::make_unique<FactRecorder>(worker.get());
    if (before_start) {
        before_start();
    }
    if (held) {
        hold = std::make_unique<PollHold>(worker.get());
    }
    worker->start();
}

void TestSM_A_UnitSelection::reads_and_transfers_name_the_listed_unit() {
    // The download is made to fail, which shows that FwDownloaded marks the end of an attempt and
    // not its success: the outcome is in the two entries before it.
    fake->set_exit("download", 74);
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker(45);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    QCOMPARE(recorder->names().mid(0, 4),
             QStringList({"A0_entered", "UnitSelected " + first_serial + " 1-1.2", "readingInfo",
                          "DevConn"}));

    worker->set_command(SM_A::download);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("FwDownloaded") == 1, wait_ms);
    QVERIFY(recorder->has_in_order({"FwDownloading", "DownloadStarted", "FwWriteJudged failed",
                                    "FwDownloadResult 74", "FwDownloaded"}));

    const QStringList calls = fake->calls();
    const QString otp_call = "-d 0483 -a 2 -s 0x1FFF7800:512 -U ";
    const QString info_call = "-d 0483 -a 0 -s 0x08000000:2048 -U ";
    // The proven image is handed over sealed, as a descriptor.
    const QRegularExpression download_call("^-d 0483 -a 0 -s 0x08000000:leave -D /dev/fd/\\d+" +
                                           QRegularExpression::escape(names_first_unit) + "$");
    // The pattern leaves the descriptor's number open and escapes the unit's part, where the dot
    // in 1-1.2 would otherwise match any character.
    const int download_at = calls.indexOf(download_call);
    QVERIFY2(download_at > 0, qPrintable(calls.join('\n')));
    // A listing right before the download made sure the unit is still the one that was read.
    QCOMPARE(calls.at(download_at - 1), QString("-d 0483 -l"));
    for (const QString& call : calls) {
        if (call.startsWith(otp_call) || call.startsWith(info_call) || call.contains(" -D ")) {
            QVERIFY2(call.endsWith(names_first_unit), qPrintable(call));
        }
    }
    QCOMPARE(calls_with(*fake, " -D "), 1);
}

void TestSM_A_UnitSelection::failed_verifying_upload_is_reported() {
    // The unit already holds the desired C2, so the FwUploadedDiffers below comes from the failed
    // upload alone: a read-back that cannot be completed counts as a difference.
    attach(*fake, first_serial, otp(), image("C2"));
    start_worker(45);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    fake->set_exit("upload_fw", 74);
    worker->set_command(SM_A::upload_and_compare);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("FwUploadedDiffers") == 1, wait_ms);
    const QStringList names = recorder->names();
    // The unit is still listed after the failure: it stopped answering, it did not leave.
    QCOMPARE(names.at(names.indexOf("FwUploadedDiffers") - 1), QString("FwUploadFailed 74 listed"));
    QCOMPARE(calls_with(*fake, "-s 0x08000000:402612 -U " + upload_path() + names_first_unit), 1);
}

void TestSM_A_UnitSelection::unusable_listing_is_reported_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<int>("list_exit");
    QTest::addColumn<DFU::ListingIssue>("issue"); // no_unit: nothing reported
    QTest::newRow("no unit") << "dfu-util 0.11\n\n" << 0 << DFU::ListingIssue::no_unit;
    QTest::newRow("two units") << FakeDfuUtil::unit_listing(first_serial) +
                                      FakeDfuUtil::unit_listing(second_serial)
                               << 0 << DFU::ListingIssue::several_units;
    QTest::newRow("three lines") << FakeDfuUtil::unit_listing(first_serial, 3) << 0
                                 << DFU::ListingIssue::unready_unit;
    QTest::newRow("serial unreadable")
        << FakeDfuUtil::unit_listing(first_serial)
               .replace("serial=\"" + first_serial + "\"", "serial=UNKNOWN")
        << 0 << DFU::ListingIssue::unready_unit;
    // The text is the plain listing of one unit; the exit code alone makes it unusable.
    QTest::newRow("list fails") << FakeDfuUtil::unit_listing(first_serial) << 74
                                << DFU::ListingIssue::list_failed;
}

void TestSM_A_UnitSelection::unusable_listing_is_reported() {
    QFETCH(QString, listing);
    QFETCH(int, list_exit);
    QFETCH(DFU::ListingIssue, issue);
    fake->set_listing(listing);
    fake->set_exit("list", list_exit);
    // Queued to this thread, as to the window's: each report arrives as the issue it is.
    std::vector<DFU::ListingIssue> queued;
    // Declared after the vector, so it is destroyed first and ends the connection while the vector
    // still exists. It belongs to this thread, which makes the worker's emissions queued calls.
    QObject receiver;
    // The worker is created inside start_worker, so the connection is passed in as before_start;
    // made any later, it could miss the first reports and the two lists would differ for good.
    start_worker(45, false, [&] {
        QObject::connect(worker.get(), &SM_A::sig_ListingUnusable, &receiver,
                         [&](DFU::ListingIssue reported) { queued.push_back(reported); });
    });
    // At the third entry into A0 two whole passes are over, hence the two reports expected below;
    // the third pass may or may not have scanned before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 3, wait_ms);
    // Once the thread has ended, the list of issues can no longer grow while it is compared.
    worker->do_stop();
    QVERIFY(worker->wait(wait_ms));
    const std::vector<DFU::ListingIssue> issues = recorder->issues();
    if (issue == DFU::ListingIssue::no_unit) {
        QVERIFY(issues.empty());
    } else {
        // One report per lost scan: every pass that scanned reports it again.
        QVERIFY(issues.size() >= 2);
        QVERIFY(std::all_of(issues.begin(), issues.end(),
                            [&](DFU::ListingIssue reported) { return reported == issue; }));
    }
    // Queued calls are delivered only while this thread runs its event loop, so this comparison
    // has to wait.
    QTRY_VERIFY_WITH_TIMEOUT(queued == issues, wait_ms);
    QCOMPARE(recorder->count("readingInfo"), 0);
}

void TestSM_A_UnitSelection::download_is_dropped_unless_the_same_unit_is_alone_data() {
    QTest::addColumn<QString>("listing_before_download");
    const QString first = FakeDfuUtil::unit_listing(first_serial);
    QTest::newRow("another serial") << FakeDfuUtil::unit_listing(second_serial);
    QTest::newRow("same serial, other port") << QString(first).replace("1-1.2", "1-1.3");
    QTest::newRow("joined by another unit") << first + FakeDfuUtil::unit_listing(second_serial);
    QTest::newRow("gone") << "dfu-util 0.11\n\n";
}

void TestSM_A_UnitSelection::download_is_dropped_unless_the_same_unit_is_alone() {
    QFETCH(QString, listing_before_download);
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker(45, true);
    // Within the poll's sleep: the unit changes, then the download is asked for. The listing
    // the worker makes after the sleep is the one right before the download.
    QVERIFY(hold->wait_until_held(wait_ms));
    fake->set_listing(listing_before_download);
    worker->set_command(SM_A::download);
    hold->release();

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("CommandDropped") == 1, wait_ms);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A0_entered") >= 2, wait_ms);
    const QStringList names = recorder->names();
    // Dropped before the download state: a new pass follows.
    QCOMPARE(names.mid(names.indexOf("CommandDropped"), 2),
             QStringList({"CommandDropped", "A0_entered"}));
    QCOMPARE(recorder->count("FwDownloading"), 0);
    QCOMPARE(calls_with(*fake, " -D "), 0);
    // A dropped command is used up; left in place, it could be carried out on the unit of a later
    // pass.
    QCOMPARE(worker->get_command(), SM_A::none);
}

void TestSM_A_UnitSelection::no_download_begins_after_a_stop_request() {
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker(45, true);
    // Within the poll's sleep, past its stop check: the download is asked for, then the stop.
    QVERIFY(hold->wait_until_held(wait_ms));
    // The listing still shows the same unit alone, so the stop request is the only reason for the
    // download not to begin.
    worker->set_command(SM_A::download);
    worker->do_stop();
    hold->release();
    QVERIFY(worker->wait(wait_ms));
    QCOMPARE(recorder->count("FwDownloading"), 0);
    QCOMPARE(calls_with(*fake, " -D "), 0);
}

void TestSM_A_UnitSelection::command_is_carried_out_only_for_its_unit_data() {
    QTest::addColumn<QString>("meant_for_serial");
    QTest::addColumn<QString>("meant_for_path");
    QTest::addColumn<bool>("carried_out");
    QTest::newRow("the unit read") << first_serial << "1-1.2" << true;
    // Judged on a unit that has been replaced since, by the unit now read.
    QTest::newRow("the unit before") << second_serial << "1-1.2" << false;
    QTest::newRow("same serial, other port") << first_serial << "1-1.3" << false;
}

void TestSM_A_UnitSelection::command_is_carried_out_only_for_its_unit() {
    QFETCH(QString, meant_for_serial);
    QFETCH(QString, meant_for_path);
    QFETCH(bool, carried_out);
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker(45);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);

    // Only the first serial at 1-1.2 is attached. Serial and port both have to match: each of the
    // rows that are not carried out has one of the two right.
    worker->set_command(SM_A::download, DFU::DeviceItem{meant_for_serial, meant_for_path});
    if (carried_out) {
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("FwDownloaded") == 1, wait_ms);
        QCOMPARE(calls_with(*fake, " -D "), 1);
        QCOMPARE(recorder->count("CommandDropped"), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("CommandDropped") == 1, wait_ms);
        QCOMPARE(recorder->count("FwDownloading"), 0);
        QCOMPARE(calls_with(*fake, " -D "), 0);
    }
    // Read without waiting, so the worker has to clear the command before it emits the report that
    // ended the wait above.
    QCOMPARE(worker->get_command(), SM_A::none);
}

// The machine waits in its verifying state for a result: it must get one, and then see the
// unit now attached afresh.
void TestSM_A_UnitSelection::verification_for_another_unit_reports_that_none_was_made() {
    attach(*fake, first_serial, otp(), image("C2"));
    start_worker(45);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    worker->set_command(SM_A::upload_and_compare, DFU::DeviceItem{second_serial, "1-1.2"});
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    const QStringList names = recorder->names();
    // The entry has no "listed" at its end, so the flag was false, and -1 is not the exit code of
    // an upload: none was run, as the last check shows.
    const int failed = names.indexOf("FwUploadFailed -1");
    QVERIFY2(failed > 0, qPrintable(names.join(", ")));
    QCOMPARE(names.mid(failed, 6),
             QStringList({"FwUploadFailed -1", "FwUploadedDiffers", "A0_entered",
                          "UnitSelected " + first_serial + " 1-1.2", "readingInfo", "DevConn"}));
    QCOMPARE(calls_with(*fake, "-s 0x08000000:402612 -U"), 0);
}

void TestSM_A_UnitSelection::pending_command_is_reported_before_the_next_unit() {
    attach(*fake, first_serial, otp(), image("C1"));
    start_worker(45);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 1, wait_ms);
    // While a poll's listing runs, the unit is swapped and a download asked for the first.
    fake->hold("list");
    // Counted after the hold is set, so the call that raises the number is one that the hold
    // applies to, and the swap falls within its run.
    const int lists = calls_with(*fake, "-d 0483 -l");
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(*fake, "-d 0483 -l") > lists, wait_ms);
    attach(*fake, second_serial, otp(), image("C1"));
    // Both units sit at port 1-1.2, so only the serial tells that the command was meant for the
    // first.
    worker->set_command(SM_A::download, DFU::DeviceItem{first_serial, "1-1.2"});
    fake->release("list");

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") == 2, wait_ms);
    const QStringList names = recorder->names();
    const int dropped = names.indexOf("CommandDropped");
    QVERIFY2(dropped > 0, qPrintable(names.join(", ")));
    // The drop has to come before UnitSelected, or a listener would take it for a report about the
    // second unit.
    QCOMPARE(
        names.mid(dropped, 3),
        QStringList({"CommandDropped", "UnitSelected " + second_serial + " 1-1.2", "readingInfo"}));
    QCOMPARE(calls_with(*fake, " -D "), 0);
}

QTEST_GUILESS_MAIN(TestSM_A_UnitSelection)
#include "test_sm_a_unit_selection.moc"
