/*
 * Runs a real worker and state machine against a fake dfu-util and follows what the tracker makes
 * of their signals. One test ends in a refusal before any write, the other in a write that no
 * return confirms. The machine starts first and its started signal starts the worker, so the
 * worker emits nothing before the machine has entered its initial state. The test thread then
 * swaps units under the running loop and waits for the tracker to follow.
 */
#include "attempt_tracker.h"
#include "fake_dfu_util.h"
#include "log_capture.h"
#include "sm_a.h"
#include "sm_b.h"
#include "unit_files.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace unit_files;

// How the window's attempts end where the upgrade cycle does not reach its verification.
class TestAttemptTracker : public QObject {
    Q_OBJECT

    const int wait_ms = 20000;

private slots:
    void unit_of_another_product_is_refused() {
        LogCapture quiet;
        QTemporaryDir files;
        FakeDfuUtil fake;
        // The unit's OTP block and its firmware agree on 43, so the refusal comes from the
        // mismatch with the Device::MORV the machine is made for.
        attach(fake, first_serial, otp(43), image("C1", 43));
        SM_A worker(files.path() + "/desired.dfu", files.path() + "/desired.bin",
                    files.path() + "/uploaded.bin");
        worker.restart_delay_ms = 20;
        worker.poll_interval_ms = 40;
        SM_B machine(&worker, Device::MORV, "C2");
        AttemptTracker tracker(&worker, &machine, DFU::DesiredFirmware());
        connect(&machine, &QStateMachine::started, &worker, [&] { worker.start(); });
        machine.start();

        QTRY_COMPARE_WITH_TIMEOUT(tracker.attempt().outcome, upgrade::Outcome::refused, wait_ms);
        QCOMPARE(tracker.attempt().serial, first_serial);
        QCOMPARE(tracker.attempt().verdict, upgrade::UnitVerdict::other_product);
        QVERIFY(!tracker.attempt().write);
        machine.stop();
        worker.do_stop();
        QVERIFY(worker.wait(wait_ms));
    }

    // Written, then another unit is attached before the first one came back: the first
    // attempt ends unverified, and the other unit is an attempt of its own.
    void written_unit_replaced_before_its_return_did_not_return() {
        LogCapture quiet;
        QTemporaryDir files;
        const QString desired_path = files.path() + "/desired.bin";
        QVERIFY(write_file(desired_path, image("C2")));
        FakeDfuUtil fake;
        fake.set_download_replaces_flash();
        // The slowed download leaves time to see its call and detach the unit before the worker
        // lists again. A unit still listed then would count as returned.
        fake.set_sleep("download", 0.3);
        attach(fake, first_serial, otp(), image("C1"));
        SM_A worker(files.path() + "/desired.dfu", desired_path, files.path() + "/uploaded.bin");
        worker.restart_delay_ms = 20;
        worker.poll_interval_ms = 40;
        SM_B machine(&worker, Device::MORV, "C2");
        AttemptTracker tracker(&worker, &machine, DFU::DesiredFirmware());
        // tracker.attempt() moves on to the second unit, so the first attempt's end has to be kept
        // from the signal.
        QList<upgrade::Attempt> ended;
        connect(&tracker, &AttemptTracker::finished, this,
                [&ended](const upgrade::Attempt& attempt) { ended << attempt; });
        connect(&machine, &QStateMachine::started, &worker, [&] { worker.start(); });
        machine.start();

        QTRY_VERIFY_WITH_TIMEOUT(machine.configuration().contains(machine.B2), wait_ms);
        machine.do_download();
        QTRY_VERIFY_WITH_TIMEOUT(calls_with(fake, " -D /dev/fd/") == 1, wait_ms);
        detach(fake);
        QTRY_VERIFY_WITH_TIMEOUT(tracker.attempt().written(), wait_ms);
        // A finished write leaves the attempt open: its outcome waits for what is attached next.
        QVERIFY(!tracker.attempt().finished());
        attach(fake, second_serial, otp(), image("C1"));

        QTRY_COMPARE_WITH_TIMEOUT(tracker.attempt().serial, second_serial, wait_ms);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.front().serial, first_serial);
        QCOMPARE(ended.front().outcome, upgrade::Outcome::did_not_return);
        QCOMPARE(ended.front().revision_before, QString("C1"));
        QVERIFY(tracker.attempt().attempt_id != ended.front().attempt_id);
        machine.stop();
        worker.do_stop();
        QVERIFY(worker.wait(wait_ms));
    }
};

QTEST_GUILESS_MAIN(TestAttemptTracker)
#include "test_attempt_tracker.moc"
