#include "attempt_tracker.h"
#include "fake_dfu_util.h"
#include "log_capture.h"
#include "sm_a.h"
#include "sm_b.h"
#include "unit_files.h"
#include "worker_recorder.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace unit_files;

// One whole upgrade: the worker thread against the fake tool, the state machine in this
// thread, wired as the application wires them.
class TestUpgradeCycle : public QObject {
    Q_OBJECT
private slots:
    void upgrade_then_verify_data();
    void upgrade_then_verify();
};

void TestUpgradeCycle::upgrade_then_verify_data() {
    QTest::addColumn<int>("byte_changed_by_the_write");
    QTest::addColumn<QString>("final_state");
    QTest::addColumn<QString>("final_signal");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("written image matches") << -1 << "B6"
                                           << "FwMatches"
                                           << "verified";
    QTest::newRow("written image differs") << 123456 << "B7"
                                           << "FwDiffers"
                                           << "differs";
}

void TestUpgradeCycle::upgrade_then_verify() {
    QFETCH(int, byte_changed_by_the_write);
    QFETCH(QString, final_state);
    QFETCH(QString, final_signal);
    QFETCH(QString, outcome);
    const int wait_ms = 20000;
    LogCapture quiet; // keeps the run's log out of the test report

    QTemporaryDir files;
    const QString desired_path = files.path() + "/desired.bin";
    const QByteArray desired = image("C2");
    QCOMPARE(desired.size(), 402612);
    QVERIFY(write_file(desired_path, desired));

    FakeDfuUtil fake;
    fake.set_download_replaces_flash();
    fake.hold("download"); // the unit is pulled while it restarts
    attach(fake, first_serial, otp(), image("C1"));

    SM_A worker(files.path() + "/desired.dfu", desired_path, files.path() + "/uploaded.bin");
    // A download is never cut short: should the test end early, the held one goes on first,
    // so that the worker can end.
    const auto let_the_download_go_on = qScopeGuard([&fake] { fake.release("download"); });
    worker.restart_delay_ms = 20;
    worker.poll_interval_ms = 40;
    WorkerRecorder worker_signals(&worker);
    QStringList seen; // states entered and the machine's signals the window reacts to
    SM_B machine(&worker, Device::MORV, "C2");
    DFU::DesiredFirmware firmware;
    firmware.type = Device::MORV;
    firmware.revision = "C2";
    firmware.sha256 = "5ha";
    AttemptTracker tracker(&worker, &machine, firmware);
    QStringList ids; // of every attempt the tracker told of
    connect(&tracker, &AttemptTracker::changed, this, [&ids](const upgrade::Attempt& attempt) {
        if (!ids.contains(attempt.attempt_id)) {
            ids << attempt.attempt_id;
        }
    });
    for (QState* state : {machine.B1, machine.B2, machine.B3, machine.B4, machine.B6, machine.B7,
                          machine.B8, machine.B9}) {
        connect(state, &QState::entered, this,
                [&seen, state] { seen << state->objectName().left(2); });
    }
    connect(&machine, &SM_B::sig_FwMatches, this, [&] { seen << "FwMatches"; });
    connect(&machine, &SM_B::sig_FwDiffers, this, [&] { seen << "FwDiffers"; });
    connect(&machine, &QStateMachine::started, &worker, [&] { worker.start(); });
    machine.start();

    QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList({"B1", "B2"}), wait_ms);
    QCOMPARE(machine.device_info.FW_revision, QString("C1"));
    machine.do_download();
    QCOMPARE(seen.last(), QString("B3"));

    // The unit restarts into its new firmware and leaves the listing.
    QTRY_VERIFY_WITH_TIMEOUT(calls_with(fake, " -D /dev/fd/") == 1, wait_ms);
    detach(fake);
    fake.release("download");
    QTRY_COMPARE_WITH_TIMEOUT(seen.last(), QString("B1"), wait_ms);
    QCOMPARE(fake.downloaded(), desired);
    const int passes = worker_signals.count("A0_entered");
    QTRY_VERIFY_WITH_TIMEOUT(worker_signals.count("A0_entered") >= passes + 2, wait_ms);
    QCOMPARE(seen.last(), QString("B1"));

    // Back in the bootloader with the written firmware.
    if (byte_changed_by_the_write >= 0) {
        fake.set_flash(image("C2", 3, byte_changed_by_the_write));
    }
    fake.set_listing(FakeDfuUtil::unit_listing(first_serial));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 7, wait_ms);
    QCOMPARE(seen, QStringList({"B1", "B2", "B3", "B1", "B4", final_signal, final_state}));
    QCOMPARE(machine.device_info.FW_revision, QString("C2"));
    QCOMPARE(calls_with(fake, "-a 0 -s 0x08000000:402612 -U"), 1);
    QCOMPARE(calls_with(fake, " -D "), 1);

    // One attempt from the first read to the verification, across the unit's restart: the
    // machine forgot the unit meanwhile, the attempt kept what it ran before.
    const upgrade::Attempt& attempt = tracker.attempt();
    QCOMPARE(ids, QStringList{attempt.attempt_id});
    QVERIFY(!QUuid(attempt.attempt_id).isNull());
    QCOMPARE(upgrade::outcome_name(attempt.outcome), outcome);
    QCOMPARE(attempt.serial, first_serial);
    QCOMPARE(attempt.revision_before, QString("C1"));
    QCOMPARE(attempt.revision_after, QString("C2"));
    QCOMPARE(attempt.image_revision, QString("C2"));
    QCOMPARE(attempt.image_sha256, QByteArray("5ha"));
    QCOMPARE(attempt.origin, upgrade::Origin::window);
    QVERIFY(attempt.write && *attempt.write == DFU::WriteVerdict::written);
    QCOMPARE(attempt.dfu_exit_code, std::optional<int>(0));
    QVERIFY(attempt.started_at.isValid() && attempt.ended_at >= attempt.started_at);
    QCOMPARE(attempt.started_at.timeSpec(), Qt::UTC);

    machine.stop();
    worker.do_stop();
    QVERIFY(worker.wait(wait_ms));
}

// The state machine and signals from the worker thread need an event loop, hence a core
// application.
QTEST_GUILESS_MAIN(TestUpgradeCycle)
#include "test_upgrade_cycle.moc"
