/*
 * Drives the SM_B state machine by emitting the signals of an SM_A worker whose thread is not
 * started; the worker serves as the record of the unit and the holder of the command. A test fills
 * device_info, emits sig_DevConn, lets the guards pick a state and then checks the state, the
 * recorded signals, the log, the stdout traces and the command given. Emissions from the test's
 * own thread take effect before they return and are checked at once. Starting, stopping and
 * emissions from another thread need the event loop and a wait.
 */
#include "log_capture.h"
#include "platform.h"
#include "sm_a.h"
#include "sm_b.h"
#include "stdout_capture.h"

#include <QtTest>
#include <memory>
#include <thread>

// Lets DeviceInfo be the type of a column in the test data tables.
Q_DECLARE_METATYPE(DFU::DeviceInfo)

namespace {

// A connected unit's information as the worker reports it.
DFU::DeviceInfo unit(Device::Type type, const QString& revision, bool valid = true,
                     bool blank = false) {
    // valid and blank are separate arguments: with both true the record is valid while its
    // OTP_info is not, which is how the tests describe a unit with an empty OTP.
    DFU::DeviceInfo info;
    info.valid = valid;
    info.device_type = type;
    info.FW_revision = revision;
    info.OTP_info.product.type = type;
    info.OTP_info.valid = valid && !blank;
    info.OTP_info.blank = blank;
    return info;
}

// The line printed each time a guard checks the product type, so the number of lines tells how
// many such checks ran. trace(1, 3) belongs to a valid MORV record; J9P prints 11 and an unknown
// product 254.
QString trace(int valid, int type) {
    return QString("device_has_valid_type(3): valid %1, device_type: %2\n").arg(valid).arg(type);
}

// The two kinds of build announce a blank unit differently; the expected lists take the name from
// here so that they hold in both.
QString blank_entry_signal() {
    return have_service_build() ? "UpgradePossible" : "UpgradeImpossible";
}

} // namespace

class TestSM_B : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void meta_object_order_and_state_names();
    void guards_choose_the_state_data();
    void guards_choose_the_state();
    void leaving_B1_takes_the_snapshot_before_the_target_signals();
    void entering_B1_resets_the_snapshot();
    void reports_from_the_worker_thread_are_judged_as_emitted();
    void do_download_in_every_state_data();
    void do_download_in_every_state();
    void refused_writes_give_no_download_data();
    void refused_writes_give_no_download();
    void unit_connected_elsewhere_than_B1_changes_nothing_data();
    void unit_connected_elsewhere_than_B1_changes_nothing();
    void losing_the_unit_returns_to_B1_data();
    void losing_the_unit_returns_to_B1();
    void verification_waits_for_its_result_data();
    void verification_waits_for_its_result();
    void debug_output_logs_signals_after_entry_actions();
    void stopping_runs_no_exit_action();

private:
    void report(const DFU::DeviceInfo& info);
    void reach(const QString& state);
    QString current() const;
    void record(const QString& name) { recorded << name; }

    // The machine is given a plain pointer to the worker, so the worker is declared first and
    // outlives it.
    std::unique_ptr<SM_A> worker;
    std::unique_ptr<SM_B> machine;
    QStringList recorded; // the machine's signals and "entered Bn", in order
};

// The desired firmware is MORV at C2 for every test, so a MORV unit with C1 leads to B2, one with
// C2 to B4 and a J9P unit to B8. The connections are made before the machine starts, so the first
// entry into B1 is recorded too; tests that do not want it clear the list once B1 is reached.
void TestSM_B::init() {
    worker = std::make_unique<SM_A>("a.dfu", "a.bin", "up.bin");
    machine = std::make_unique<SM_B>(worker.get(), Device::MORV, "C2");
    recorded.clear();
    const std::vector<std::pair<void (SM_B::*)(), QString>> machine_signals = {
        {&SM_B::sig_UpgradeImpossible, "UpgradeImpossible"},
        {&SM_B::sig_UpgradePossible, "UpgradePossible"},
        {&SM_B::sig_DifferingRevision, "DifferingRevision"},
        {&SM_B::sig_DoDownload, "DoDownload"},
        {&SM_B::sig_UploadingVerifying, "UploadingVerifying"},
        {&SM_B::sig_FwMatches, "FwMatches"},
        {&SM_B::sig_FwDiffers, "FwDiffers"},
        {&SM_B::sig_DeviceConnected, "DeviceConnected"},
        {&SM_B::sig_InvalidProduct, "InvalidProduct"},
        {&SM_B::sig_Upgrading, "Upgrading"},
    };
    for (const auto& [signal, name] : machine_signals) {
        connect(machine.get(), signal, this, [this, name = name] { record(name); });
    }
    for (QState* state : {machine->B1, machine->B2, machine->B3, machine->B4, machine->B6,
                          machine->B7, machine->B8, machine->B9}) {
        // left(2) cuts "B2: Conn. to ..." down to "B2", the form that current() and the data
        // tables use.
        connect(state, &QState::entered, this,
                [this, state] { record("entered " + state->objectName().left(2)); });
    }
}

void TestSM_B::cleanup() {
    machine.reset();
    worker.reset();
}

// sig_DevConn carries no data, so the record has to be in place before the signal is emitted.
void TestSM_B::report(const DFU::DeviceInfo& info) {
    worker->device_info = info;
    emit worker->sig_DevConn();
}

// Empty unless exactly one state is active. Before the machine has started there is none, so a
// QTRY_COMPARE with "B1" simply keeps waiting and begin() is not dereferenced.
QString TestSM_B::current() const {
    const QSet<QAbstractState*> states = machine->configuration();
    return states.size() == 1 ? (*states.begin())->objectName().left(2) : QString();
}

// Drives a started machine from B1 into `state` the way the worker would.
void TestSM_B::reach(const QString& state) {
    // These two swallow what the way to the state logs and prints, so that a capture opened later
    // by the test holds only its own step.
    LogCapture quiet;
    StdoutCapture traces;
    // The machine has to be in B1, since sig_DevConn is ignored elsewhere. B3 is reached through
    // B2, and B6 and B7 through B4, so these take a second step below. For "B1" nothing is done.
    if (state == "B2" || state == "B3") {
        report(unit(Device::MORV, "C1"));
    } else if (state == "B4" || state == "B6" || state == "B7") {
        report(unit(Device::MORV, "C2"));
    } else if (state == "B8") {
        report(unit(Device::J9P, "C2"));
    } else if (state == "B9") {
        report(unit(Device::invalid, QString(), true, true));
    }
    if (state == "B3") {
        machine->do_download();
    } else if (state == "B6") {
        emit worker->sig_FwUploadedMatches();
    } else if (state == "B7") {
        emit worker->sig_FwUploadedDiffers();
    }
}

void TestSM_B::meta_object_order_and_state_names() {
    // methodOffset() skips what the class inherits. Of the 11 methods left, indexes 0 to 9 are
    // signals and index 10 is the slot, as the meta object lists signals before slots.
    const QMetaObject* meta = machine->metaObject();
    // The nine signals keep their places; sig_Upgrading comes after them.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 11);
    const QStringList expected = {"sig_UpgradeImpossible()",
                                  "sig_UpgradePossible()",
                                  "sig_DifferingRevision()",
                                  "sig_DoDownload()",
                                  "sig_UploadingVerifying()",
                                  "sig_FwMatches()",
                                  "sig_FwDiffers()",
                                  "sig_DeviceConnected()",
                                  "sig_InvalidProduct()",
                                  "sig_Upgrading()",
                                  "do_download()"};
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(QString(method.methodSignature()), expected[i]);
        QCOMPARE(method.methodType(), i < 10 ? QMetaMethod::Signal : QMetaMethod::Slot);
    }

    QStringList names;
    for (QState* state : {machine->B1, machine->B2, machine->B3, machine->B4, machine->B6,
                          machine->B7, machine->B8, machine->B9}) {
        // The states sit directly under the machine, none inside another, so one is active at a
        // time; current() depends on that.
        QCOMPARE(state->parentState(), static_cast<QState*>(machine.get()));
        names << state->objectName();
    }
    QCOMPARE(
        names,
        QStringList({"B1: No (DFU-SE) dev. conn.", "B2: Conn. to (DFU-SE) dev. with diff. FW rev.",
                     "B3: Upgrading FW", "B4: Uploading and verifying FW", "B6: FW in dev. matches",
                     "B7: FW in dev. differs", "B8: Invalid (DFU-SE) dev. conn.",
                     "B9: Conn. to (DFU-SE) dev. with Empty OTP."}));
    QCOMPARE(machine->initialState(), static_cast<QAbstractState*>(machine->B1));
    // These are static members: one value of each serves every machine in the process.
    QCOMPARE(SM_B::desired_ID, Device::MORV);
    QCOMPARE(SM_B::desired_revision, QString("C2"));
}

void TestSM_B::guards_choose_the_state_data() {
    QTest::addColumn<DFU::DeviceInfo>("info");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("traces");
    QTest::addColumn<QStringList>("emitted");

    // QState emits entered() after the entry actions, so "entered" stands last in each expected
    // list.
    const QStringList to_B2 = {"DeviceConnected", "UpgradePossible", "DifferingRevision",
                               "entered B2"};
    const QStringList to_B9 = {"DeviceConnected", blank_entry_signal(), "DifferingRevision",
                               "entered B9"};
    // The blank flag is tested before the product type is asked for, so the three blank rows
    // expect no trace.
    QTest::newRow("blank OTP") << unit(Device::invalid, QString(), true, true) << "B9" << QString()
                               << to_B9;
    // Without the blank flag the same values would lead to B4.
    QTest::newRow("blank OTP whatever the other fields")
        << unit(Device::MORV, "C2", true, true) << "B9" << QString() << to_B9;
    // valid is false here, yet the unit goes to B9 and does not stay in B1 as the last row does.
    QTest::newRow("blank OTP in an invalid record")
        << unit(Device::invalid, QString(), false, true) << "B9" << QString() << to_B9;
    // A wrong product is settled by the first check, hence one trace. C1 takes two, since the
    // transition to B2 is tried after the one to B8, and C2 takes three, as it is refused by both
    // before B4 accepts it.
    QTest::newRow("other product")
        << unit(Device::J9P, "C2") << "B8" << trace(1, 11)
        << QStringList{"DeviceConnected", "InvalidProduct", "entered B8"};
    QTest::newRow("unknown product")
        << unit(Device::unknown, QString()) << "B8" << trace(1, 254)
        << QStringList{"DeviceConnected", "InvalidProduct", "entered B8"};
    QTest::newRow("other revision")
        << unit(Device::MORV, "C1") << "B2" << trace(1, 3) + trace(1, 3) << to_B2;
    // The comparison is exact: "c2" is not "C2", so the unit goes to B2 and an upgrade is offered.
    QTest::newRow("revision differs only in case")
        << unit(Device::MORV, "c2") << "B2" << trace(1, 3) + trace(1, 3) << to_B2;
    // A null revision counts as a different one.
    QTest::newRow("firmware of another product, no revision")
        << unit(Device::MORV, QString()) << "B2" << trace(1, 3) + trace(1, 3) << to_B2;
    QTest::newRow("desired revision")
        << unit(Device::MORV, "C2") << "B4" << trace(1, 3) + trace(1, 3) + trace(1, 3)
        << QStringList{"DeviceConnected", "UploadingVerifying", "entered B4"};
    // No transition is taken: two checks print valid 0, and B1 stays active without a signal.
    QTest::newRow("not valid") << unit(Device::MORV, "C2", false) << "B1"
                               << trace(0, 3) + trace(0, 3) << QStringList();
}

void TestSM_B::guards_choose_the_state() {
    QFETCH(DFU::DeviceInfo, info);
    QFETCH(QString, state);
    QFETCH(QString, traces);
    QFETCH(QStringList, emitted);
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    recorded.clear();

    // Opened once B1 is active, so both captures hold only what the report causes.
    LogCapture log;
    StdoutCapture out;
    report(info);
    QCOMPARE(out.finish(), traces);
    QCOMPARE(current(), state);
    QCOMPARE(recorded, emitted);
    // Entering B4 orders the read-back by itself; the other states reached here give no command.
    QCOMPARE(worker->get_command(), state == "B4" ? SM_A::upload_and_compare : SM_A::none);
    // The text about the unit is logged on leaving B1, so a report that does not move the machine
    // logs nothing.
    if (state == "B1") {
        QVERIFY(log.lines().isEmpty());
    } else {
        QCOMPARE(log.lines(), QStringList({"Info: Device connected with:\n " + QString(info)}));
    }
}

void TestSM_B::leaving_B1_takes_the_snapshot_before_the_target_signals() {
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    // What the window would read at each of the machine's signals. B1 signals before it
    // resets the snapshot; only its entered() comes after the reset.
    QStringList seen;
    const auto look = [&](const QString& name) {
        seen << name + " " + machine->device_info.FW_revision + " " +
                    machine->device_info.OTP_info.product_name();
    };
    // Connected once B1 is active, so this list lacks the UpgradeImpossible and the entry of the
    // start. The recorded list, which is not cleared in this test, begins with them.
    connect(machine.get(), &SM_B::sig_DeviceConnected, this, [&] { look("DeviceConnected"); });
    connect(machine.get(), &SM_B::sig_DifferingRevision, this, [&] { look("DifferingRevision"); });
    connect(machine.get(), &SM_B::sig_UpgradeImpossible, this, [&] { look("UpgradeImpossible"); });
    connect(machine.get(), &SM_B::sig_FwMatches, this, [&] { look("FwMatches"); });
    connect(machine->B1, &QState::entered, this, [&] { look("entered B1"); });

    LogCapture quiet;
    StdoutCapture traces;
    report(unit(Device::MORV, "C1"));
    // The worker's record may change at once; the snapshot does not follow it.
    worker->device_info = unit(Device::J9P, "X9");
    // From B2 this leads to B3; the loss of the unit then leads to B1, and the C2 report through
    // B4 to B6.
    machine->do_download();
    emit worker->sig_NoDevConn();
    report(unit(Device::MORV, "C2"));
    emit worker->sig_FwUploadedMatches();
    traces.finish();

    const QString name = Device::products.find(Device::MORV)->name;
    // B1 emits UpgradeImpossible while the snapshot still shows C1. By the time of entered() it is
    // reset: the null revision leaves two spaces in a row, and the product name is N/A.
    QCOMPARE(seen, QStringList({"DeviceConnected C1 " + name, "DifferingRevision C1 " + name,
                                "UpgradeImpossible C1 " + name, "entered B1  N/A",
                                "DeviceConnected C2 " + name, "FwMatches C2 " + name}));
    QCOMPARE(recorded,
             QStringList({"UpgradeImpossible", "entered B1", "DeviceConnected", "UpgradePossible",
                          "DifferingRevision", "entered B2", "DoDownload", "Upgrading",
                          "entered B3", "UpgradeImpossible", "entered B1", "DeviceConnected",
                          "UploadingVerifying", "entered B4", "FwMatches", "entered B6"}));
}

void TestSM_B::entering_B1_resets_the_snapshot() {
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    // Fills the snapshot first, as a reset could not otherwise be told from the state after the
    // start.
    reach("B2");
    QCOMPARE(machine->device_info.FW_revision, QString("C1"));
    emit worker->sig_NoDevConn();
    QCOMPARE(current(), QString("B1"));
    QVERIFY(!machine->device_info.valid);
    QVERIFY(machine->device_info.FW_revision.isNull());
    QCOMPARE(machine->device_info.device_type, Device::invalid);
    QCOMPARE(machine->device_info.OTP_info.product_name(), QString("N/A"));
}

void TestSM_B::reports_from_the_worker_thread_are_judged_as_emitted() {
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    recorded.clear();
    LogCapture quiet;
    StdoutCapture traces;
    // Like the worker: every emission is queued for this thread, and the worker goes on
    // writing its record before this thread has handled any of them. The machine listens
    // to sig_NoDevConn only from B2 on, yet the one emitted while it was still in B1 must
    // reach it.
    std::thread emitter([this] {
        // Each record is overwritten right after its signal, so the machine has to keep the record
        // as it was at the emission. If it read the worker's record only when handling the queued
        // call, it would find the last one, which is blank, and go to B9 instead of B4.
        worker->device_info = unit(Device::MORV, "C1");
        emit worker->sig_DevConn();
        worker->device_info = DFU::DeviceInfo();
        emit worker->sig_NoDevConn();
        worker->device_info = unit(Device::MORV, "C2");
        emit worker->sig_DevConn();
        worker->device_info = unit(Device::J9P, "X9", true, true);
    });
    // All signals have been emitted by now, but this thread has not run its event loop since, so
    // the list must still be empty.
    emitter.join();
    QCOMPARE(recorded, QStringList()); // nothing handled yet
    QTRY_COMPARE(current(), QString("B4"));
    // Five lines: two for C1 on its way to B2 and three for C2 on its way to B4.
    QCOMPARE(traces.finish(), trace(1, 3) + trace(1, 3) + trace(1, 3) + trace(1, 3) + trace(1, 3));
    QCOMPARE(machine->device_info.FW_revision, QString("C2"));
    QCOMPARE(recorded, QStringList({"DeviceConnected", "UpgradePossible", "DifferingRevision",
                                    "entered B2", "UpgradeImpossible", "entered B1",
                                    "DeviceConnected", "UploadingVerifying", "entered B4"}));
}

// B2, B7 and B9 accept the download; the other five states stay as they are.
void TestSM_B::do_download_in_every_state_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("B1") << "B1"
                        << "B1";
    QTest::newRow("B2") << "B2"
                        << "B3";
    QTest::newRow("B3") << "B3"
                        << "B3";
    QTest::newRow("B4") << "B4"
                        << "B4";
    QTest::newRow("B6") << "B6"
                        << "B6";
    QTest::newRow("B7") << "B7"
                        << "B3";
    QTest::newRow("B8") << "B8"
                        << "B8";
    QTest::newRow("B9") << "B9"
                        << "B3";
}

void TestSM_B::do_download_in_every_state() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    reach(from);
    QCOMPARE(current(), from);
    // Entering B3 or B4 has already left a command in the worker. Clearing it makes sure that a
    // command found below comes from this call.
    worker->set_command(SM_A::none);
    recorded.clear();

    machine->do_download();
    QCOMPARE(current(), to);
    if (to == from) {
        // sig_DoDownload is emitted even where no state acts on it: it tells that a download was
        // asked for, while sig_Upgrading tells that one was begun.
        QCOMPARE(recorded, QStringList({"DoDownload"}));
        QCOMPARE(worker->get_command(), SM_A::none);
    } else {
        QCOMPARE(recorded, QStringList({"DoDownload", "Upgrading", "entered B3"}));
        QCOMPARE(worker->get_command(), SM_A::download);
    }
}

// While the front end's rule refuses writes, a download is given in no state, not even in
// those that offer one; once allowed, the same click writes.
void TestSM_B::refused_writes_give_no_download_data() {
    QTest::addColumn<QString>("from");
    // Just the states from which do_download() leads to B3.
    for (const char* state : {"B2", "B7", "B9"}) {
        QTest::newRow(state) << state;
    }
}

void TestSM_B::refused_writes_give_no_download() {
    QFETCH(QString, from);
    bool allowed = false;
    // The rule is asked anew at each call, so the change of allowed further down takes effect
    // without another report from the worker.
    machine->may_write = [&allowed] { return allowed; };
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    // B1 has no unit to write to, so it offers nothing.
    QVERIFY(!machine->offers_download());
    // The way to these three states does not use do_download(), so the refusal is not met in
    // between. The offer does not follow the rule: in B2 it stands although writes are still
    // refused.
    reach(from);
    // A unit never programmed is offered by a service build alone.
    QCOMPARE(machine->offers_download(), from != "B9" || machine->judgment.may_write);
    worker->set_command(SM_A::none);
    recorded.clear();

    LogCapture log;
    machine->do_download();
    QCOMPARE(current(), from);
    // A refused call does not even emit sig_DoDownload, unlike a call in a state that has no
    // download: the rule is asked before the signal.
    QCOMPARE(recorded, QStringList());
    QCOMPARE(worker->get_command(), SM_A::none);
    QVERIFY(log.lines().contains("Info: SM_B: the download is refused: writes are not allowed"));

    allowed = true;
    machine->do_download();
    QCOMPARE(current(), QString("B3"));
    QCOMPARE(worker->get_command(), SM_A::download);
    // In B3 the offer is gone, just as another do_download() there changes nothing.
    QVERIFY(!machine->offers_download());
}

void TestSM_B::unit_connected_elsewhere_than_B1_changes_nothing_data() {
    QTest::addColumn<QString>("state");
    // Every state except B1, the only one that listens to sig_DevConn.
    for (const char* state : {"B2", "B3", "B4", "B6", "B7", "B8", "B9"}) {
        QTest::newRow(state) << state;
    }
}

void TestSM_B::unit_connected_elsewhere_than_B1_changes_nothing() {
    QFETCH(QString, state);
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    reach(state);
    // Kept to show that an ignored report does not overwrite the snapshot either.
    const QString revision = machine->device_info.FW_revision;
    recorded.clear();

    LogCapture log;
    StdoutCapture out;
    // In B1 the first report would lead to B4 and the second to B9, so a transition taken by
    // mistake would show in the recorded list.
    report(unit(Device::MORV, "C2"));
    report(unit(Device::invalid, QString(), true, true));
    QCOMPARE(out.finish(), QString()); // no guard was asked
    QCOMPARE(current(), state);
    QCOMPARE(recorded, QStringList());
    QCOMPARE(machine->device_info.FW_revision, revision);
    QVERIFY(log.lines().isEmpty());
}

void TestSM_B::losing_the_unit_returns_to_B1_data() {
    QTest::addColumn<QString>("state");
    // B4 is not among them: it ignores sig_NoDevConn until its result arrives, as
    // verification_waits_for_its_result checks.
    for (const char* state : {"B2", "B3", "B6", "B7", "B8", "B9"}) {
        QTest::newRow(state) << state;
    }
}

void TestSM_B::losing_the_unit_returns_to_B1() {
    QFETCH(QString, state);
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    reach(state);
    recorded.clear();
    emit worker->sig_NoDevConn();
    QCOMPARE(current(), QString("B1"));
    // UpgradeImpossible belongs to the entry into B1, so it is the same whichever state was left.
    QCOMPARE(recorded, QStringList({"UpgradeImpossible", "entered B1"}));
    // No other signal of the worker leaves B1.
    for (auto signal :
         {&SM_A::sig_NoDevConn, &SM_A::sig_FwUploadedMatches, &SM_A::sig_FwUploadedDiffers,
          &SM_A::sig_scanning, &SM_A::sig_readingInfo, &SM_A::sig_FwDownloaded}) {
        // Emits each listed signal through its member pointer. sig_DevConn is not in the list,
        // because it is the one that can leave B1.
        emit(worker.get()->*signal)();
    }
    machine->do_download();
    QCOMPARE(current(), QString("B1"));
}

void TestSM_B::verification_waits_for_its_result_data() {
    QTest::addColumn<bool>("matches");
    QTest::newRow("matches") << true;
    QTest::newRow("differs") << false;
}

void TestSM_B::verification_waits_for_its_result() {
    QFETCH(bool, matches);
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    reach("B4");
    QCOMPARE(worker->get_command(), SM_A::upload_and_compare);
    recorded.clear();

    // The unit may leave the listing while it is being read back: B4 waits regardless.
    emit worker->sig_NoDevConn();
    // The end of a download is no result of a verification, so B4 ignores it too.
    emit worker->sig_FwDownloaded();
    QCOMPARE(current(), QString("B4"));
    QVERIFY(recorded.isEmpty());

    if (matches) {
        emit worker->sig_FwUploadedMatches();
        QCOMPARE(current(), QString("B6"));
        QCOMPARE(recorded, QStringList({"FwMatches", "entered B6"}));
    } else {
        // A difference offers the upgrade again, hence UpgradePossible before FwDiffers; a match
        // emits no such offer.
        emit worker->sig_FwUploadedDiffers();
        QCOMPARE(current(), QString("B7"));
        QCOMPARE(recorded, QStringList({"UpgradePossible", "FwDiffers", "entered B7"}));
        // From B7 the user may try again.
        machine->do_download();
        QCOMPARE(current(), QString("B3"));
        QCOMPARE(worker->get_command(), SM_A::download);
    }
    // B6 and B7 ignore further results.
    const QString result_state = current();
    // After a match the machine is in B6 here; after a difference it is already in B3, because of
    // the download just given.
    emit worker->sig_FwUploadedMatches();
    emit worker->sig_FwUploadedDiffers();
    QCOMPARE(current(), result_state);
}

void TestSM_B::debug_output_logs_signals_after_entry_actions() {
    // Opened before enable_debug_output(), which itself writes the first of the expected lines.
    LogCapture log;
    machine->enable_debug_output();
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    StdoutCapture traces;
    // Three units follow each other: C1 goes to B2 and on to B3, a blank one to B9 and another
    // product to B8. The loss of the unit in between brings the machine back to B1, where alone
    // the next report counts.
    report(unit(Device::MORV, "C1"));
    machine->do_download();
    emit worker->sig_NoDevConn();
    report(unit(Device::invalid, QString(), true, true));
    emit worker->sig_NoDevConn();
    report(unit(Device::J9P, "C2"));
    traces.finish();

    // Debug output puts a QString in quotes, hence the escaped ones here; the text about the unit
    // is logged without them and with real line breaks.
    const QString b1 = "Debug: \"SM_B: entered B1: No (DFU-SE) dev. conn.\"";
    const QString connected_blank =
        "Info: Device connected with:\n DeviceInfo:\n\tDevice type:\t0\n\tFW_revision:\t\n";
    // For each unit the text about it comes first, then the signals, then the line for the state
    // entered. sig_Upgrading writes no line, so DoDownload is followed directly by the entry into
    // B3.
    QCOMPARE(log.lines(),
             QStringList({
                 "Info: SM_B: Add connections to show emitted signals",
                 "Debug: \"SM_B: /sig_UpgradeImpossible\"",
                 b1,
                 "Info: Device connected with:\n DeviceInfo:\n\tDevice type:\t3\n"
                 "\tFW_revision:\tC1\n",
                 "Debug: \"SM_B: /sig_DeviceConnected\"",
                 "Debug: \"SM_B: /sig_UpgradePossible\"",
                 "Debug: \"SM_B: /sig_DifferingRevision\"",
                 "Debug: \"SM_B: entered B2: Conn. to (DFU-SE) dev. with diff. FW rev.\"",
                 "Debug: \"SM_B: /sig_DoDownload\"",
                 "Debug: \"SM_B: entered B3: Upgrading FW\"",
                 "Debug: \"SM_B: /sig_UpgradeImpossible\"",
                 b1,
                 connected_blank,
                 "Debug: \"SM_B: /sig_DeviceConnected\"",
                 "Debug: \"SM_B: /sig_" + blank_entry_signal() + "\"",
                 "Debug: \"SM_B: /sig_DifferingRevision\"",
                 "Debug: \"SM_B: entered B9: Conn. to (DFU-SE) dev. with Empty OTP.\"",
                 "Debug: \"SM_B: /sig_UpgradeImpossible\"",
                 b1,
                 "Info: Device connected with:\n DeviceInfo:\n\tDevice type:\t11\n"
                 "\tFW_revision:\tC2\n",
                 "Debug: \"SM_B: /sig_DeviceConnected\"",
                 "Debug: \"SM_B: /sig_InvalidProduct\"",
                 "Debug: \"SM_B: entered B8: Invalid (DFU-SE) dev. conn.\"",
             }));

    // The verification path, with its own states and signals.
    log.clear();
    // The log has just been cleared, so the three lines that mid(3) skips below are
    // UpgradeImpossible, the entry into B1 and the text about the C2 unit.
    emit worker->sig_NoDevConn();
    StdoutCapture more_traces;
    report(unit(Device::MORV, "C2"));
    emit worker->sig_FwUploadedDiffers();
    machine->do_download();
    more_traces.finish();
    QCOMPARE(
        log.lines().mid(3),
        QStringList(
            {"Debug: \"SM_B: /sig_DeviceConnected\"", "Debug: \"SM_B: /sig_UploadingVerifying\"",
             "Debug: \"SM_B: entered B4: Uploading and verifying FW\"",
             "Debug: \"SM_B: /sig_UpgradePossible\"", "Debug: \"SM_B: /sig_FwDiffers\"",
             "Debug: \"SM_B: entered B7: FW in dev. differs\"", "Debug: \"SM_B: /sig_DoDownload\"",
             "Debug: \"SM_B: entered B3: Upgrading FW\""}));
}

// Leaving B1 for another state logs the unit and emits sig_DeviceConnected. A stop must not look
// like that to a listener, so both the list and the log have to stay empty.
void TestSM_B::stopping_runs_no_exit_action() {
    machine->start();
    QTRY_COMPARE(current(), QString("B1"));
    recorded.clear();
    LogCapture log;
    // stop() only asks for the end, which comes when the event loop gets to it. The spy is
    // therefore set up before the call and the signal is waited for.
    QSignalSpy stopped(machine.get(), &QStateMachine::stopped);
    machine->stop();
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(recorded, QStringList());
    QVERIFY(log.lines().isEmpty());
    // A stopped machine no longer follows the worker.
    report(unit(Device::MORV, "C1"));
    // Gives a queued reaction the chance to run; without this, an empty list right after the
    // report would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(recorded, QStringList());
}

// The machine handles its start and stop through the event loop, which this main provides without
// needing a display.
QTEST_GUILESS_MAIN(TestSM_B)
#include "test_sm_b.moc"
