// The window's machine and the command line's sequence judge every prepared unit alike: the
// same verdict, and the same decision to write. Run in the standard and in the service build.

#include "cli_options.h"
#include "desired_firmware.h"
#include "events.h"
#include "files.h"
#include "log_capture.h"
#include "platform.h"
#include "sequence.h"
#include "simulator.h"
#include "sm_a.h"
#include "sm_b.h"
#include "unit_lock.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The lock is taken by serial, so this must be the serial of the simulated unit, or the "busy" row
// would hold a lock that nobody asks for.
const QString serial = "206D32A3524E";
const int settle_ms = 60000;

QString image(const QString& name) {
    return QString(SIMULATOR_IMAGES) + "/" + name;
}

DFU::DesiredFirmware desired_C2() {
    DFU::DesiredFirmware desired;
    desired.type = Device::MORV;
    desired.revision = "C2";
    return desired;
}

// What one front end made of the unit: the verdict's name (or why none was given) and whether
// it would write.
struct Judged {
    QString verdict;
    // For the window this means that it offers the upgrade, since nobody clicks install here; for
    // the command line, that a write really started.
    bool writes = false;
    QString outcome; // of the command line's attempt
};

class EventList : public cli::Reporter {
public:
    void report(const cli::Event& event) override { events.push_back(event); }
    std::vector<cli::Event> events;
};

} // namespace

class TestUnitsJudgedAlike : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> state;
    std::unique_ptr<support::UnitLock> other_process;

    // Called before each front end, not once per row: the command line may write the unit, and a
    // fresh state folder keeps one run from changing what the next one reads.
    void prepare(const QString& configuration, bool held_elsewhere) {
        state = std::make_unique<QTemporaryDir>();
        qputenv("VELANTO_SIM_DIR", state->filePath("state").toLocal8Bit());
        QCOMPARE(simulator::sim_setup_prepared_config(configuration), 0);
        // Without this, a lock taken by an earlier call would still be held in a run that asks for
        // a free unit.
        other_process.reset();
        if (held_elsewhere) {
            // Another open file of the same lock: as another process holding it.
            other_process = std::make_unique<support::UnitLock>(serial);
            QVERIFY(other_process->try_lock());
        }
    }

    // QTRY_ needs a function without a result.
    void through_the_window(Judged* judged) {
        SM_A worker(image("firmware-C2.dfu"), image("firmware-C2.bin"),
                    Files::working_path("judged-alike-upload.bin"));
        worker.restart_delay_ms = 20;
        worker.poll_interval_ms = 40;
        // Declared after the worker it points to, so it is destroyed first. The product and
        // revision must equal desired_C2(), or the two front ends would be judging against
        // different targets.
        SM_B machine(&worker, Device::MORV, "C2");
        // Receives this run's reports: those still queued when it ends die with it.
        QObject context;
        // Follows the latest signal, so it is meaningful only once the machine has settled.
        bool offered = false;
        QString why_not; // the worker's reason when no unit reaches the machine
        connect(&machine, &SM_B::sig_UpgradePossible, &context, [&] { offered = true; });
        connect(&machine, &SM_B::sig_UpgradeImpossible, &context, [&] { offered = false; });
        // These units are turned away at the listing and never get a judgment, so the reason is
        // put into the words the command line's result uses.
        connect(&worker, &SM_A::sig_ListingUnusable, &context, [&](DFU::ListingIssue issue) {
            why_not = issue == DFU::ListingIssue::unit_busy ? "busy" : "unready";
        });
        connect(&worker, &SM_A::sig_DeviceError, &context, [&] { why_not = "unreadable"; });
        // The worker starts only when the machine runs; a unit reported earlier would meet a
        // machine that is not yet in any state.
        connect(&machine, &QStateMachine::started, &worker, [&] { worker.start(); });
        machine.start();
        // Settled: a state the machine stays in while the unit is attached, or a reason why
        // no unit reached it.
        const auto settled = [&] {
            // B3 and B4 are left out because they are passed through while a write or a read-back
            // is under way. In the "differs" row the unit first goes to B4 with its C2 revision,
            // and the offer comes only when the comparison fails, just before B7; stopping at B4
            // would record no write.
            for (QState* state : {machine.B2, machine.B6, machine.B7, machine.B8, machine.B9}) {
                if (machine.configuration().contains(state)) {
                    return true;
                }
            }
            return !why_not.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), settle_ms);
        // Sampled before the shutdown below, which could otherwise change the state. Still being
        // in B1 means that no unit reached the machine, so its judgment says nothing and why_not
        // is used.
        const bool connected = !machine.configuration().contains(machine.B1);
        worker.do_stop();
        // Once the thread has ended it can send nothing more to the machine, which is then
        // stopped.
        worker.wait();
        machine.stop();
        *judged = {connected ? upgrade::verdict_name(machine.judgment.verdict) : why_not, offered};
    }

    Judged through_the_command_line() {
        cli::Options options;
        options.subcommand = cli::Subcommand::upgrade;
        options.wait_seconds = 30;
        cli::SequenceSetup setup;
        setup.desired_image_path = image("firmware-C2.bin");
        setup.upload_path = Files::working_path("judged-alike-upload.bin");
        setup.desired = desired_C2();
        setup.return_poll_ms = 50;
        // The sequence is handed this by reference, so it is declared first and outlives it.
        EventList reporter;
        cli::Sequence sequence(options, setup, reporter);
        sequence.run();

        Judged judged;
        judged.outcome = upgrade::outcome_name(sequence.attempt().outcome);
        for (const cli::Event& event : reporter.events) {
            // The first reading counts: one made after the write would describe the new firmware,
            // not the unit that was judged.
            if (event.kind == cli::EventKind::unit_read && judged.verdict.isEmpty()) {
                judged.verdict = event.facts["verdict"].toString();
            }
            if (event.kind == cli::EventKind::write_started) {
                judged.writes = true;
            }
            if (event.kind == cli::EventKind::error && judged.verdict.isEmpty()) {
                const QString reason = event.facts["reason"].toString();
                // Brings the error reasons to the window's words, so "read_failed" equals the
                // "unreadable" that verdict_name gives. An unlisted reason passes through
                // unchanged and shows up in the failed comparison.
                judged.verdict = reason == "unit_busy"      ? "busy"
                                 : reason == "unready_unit" ? "unready"
                                 : reason == "read_failed"  ? "unreadable"
                                                            : reason;
            }
        }
        return judged;
    }

private slots:
    void initTestCase() {
        QVERIFY(Files::external_dir.isValid());
        qputenv("VELANTO_SIM_IMAGES", SIMULATOR_IMAGES);
        qputenv("VELANTO_SIM_RETURN_DELAY_MS", "0");
        // Settings inherited from the caller's environment are cleared, so they cannot alter the
        // runs.
        qunsetenv("VELANTO_SIM_FAST");
        qunsetenv("VELANTO_SIM_CALL_LOG");
        simulator::setup_for_simulated_dfu_util(simulator::fast_progress);
    }

    void unit_is_judged_alike_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<bool>("held_elsewhere");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<bool>("writes");         // in the standard build
        QTest::addColumn<bool>("service_writes"); // in a service build
        QTest::addColumn<QString>("outcome");     // of the command line's attempt
        QTest::addColumn<QString>("service_outcome");

        QTest::newRow("older") << "upgrade" << false << "needs_upgrade" << true << true
                               << "verified"
                               << "verified";
        QTest::newRow("current") << "current" << false << "current" << false << false << "current"
                                 << "current";
        // The desired revision with other bytes: a write cut short, written again.
        QTest::newRow("differs") << "differs" << false << "current" << true << true << "verified"
                                 << "verified";
        QTest::newRow("other product")
            << "other-product" << false << "other_product" << false << false << "refused"
            << "refused";
        QTest::newRow("blank OTP")
            << "blank-otp" << false << "blank_otp" << false << true << "refused"
            << "verified";
        QTest::newRow("blank unit")
            << "blank-unit" << false << "blank_otp" << false << true << "refused"
            << "verified";
        QTest::newRow("erased flash")
            << "erased-flash" << false << "needs_upgrade" << true << true << "verified"
            << "verified";
        QTest::newRow("foreign firmware")
            << "foreign-firmware" << false << "needs_upgrade" << true << true << "verified"
            << "verified";
        QTest::newRow("unreadable information")
            << "otp-read-fails" << false << "unreadable" << false << false << "read_failed"
            << "read_failed";
        // The same configuration as "older"; the held lock alone turns needs_upgrade into busy.
        QTest::newRow("busy") << "upgrade" << true << "busy" << false << false << "busy"
                              << "busy";
        QTest::newRow("unknown serial")
            << "unknown-serial" << false << "unready" << false << false << ""
            << "";
    }

    void unit_is_judged_alike() {
        QFETCH(QString, configuration);
        QFETCH(bool, held_elsewhere);
        QFETCH(QString, verdict);
        QFETCH(bool, writes);
        QFETCH(bool, service_writes);
        QFETCH(QString, outcome);
        QFETCH(QString, service_outcome);
        // One run checks one build's columns; covering both takes a run in each build.
        const bool expected_write = have_service_build() ? service_writes : writes;
        LogCapture quiet; // the device layer's log is not what is judged here

        prepare(configuration, held_elsewhere);
        Judged window;
        through_the_window(&window);
        prepare(configuration, held_elsewhere);
        const Judged command_line = through_the_command_line();

        // Each front end is compared with the table rather than with the other, so a mistake
        // common to both still fails.
        QCOMPARE(window.verdict, verdict);
        QCOMPARE(command_line.verdict, verdict);
        QCOMPARE(window.writes, expected_write);
        QCOMPARE(command_line.writes, expected_write);
        QCOMPARE(command_line.outcome, have_service_build() ? service_outcome : outcome);
    }

    // When "busy" is the last row run, its lock is still held at this point.
    void cleanupTestCase() { other_process.reset(); }
};

QTEST_GUILESS_MAIN(TestUnitsJudgedAlike)
#include "test_units_judged_alike.moc"
