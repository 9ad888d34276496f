// One instance per user session: a second start, on a display of its own but in the same
// session (the same runtime directory), says so in a message box and on standard error and
// ends with status 1; the first one runs on.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

const int wait_ms = 60000;
const QString running_already = "The Velanto Firmware Upgrade Tool is running already (process ";

} // namespace

class TestE2eSecondInstance : public QObject {
    Q_OBJECT

private:
    QProcessEnvironment environment(const QTemporaryDir& session) const {
        return SimulatorRun(session.filePath("simulator")).program_environment();
    }

private slots:
    void second_start_says_so_and_ends_with_status_1() {
        QTemporaryDir session;
        QVERIFY(SimulatorRun(session.filePath("simulator")).setup("upgrade"));
        AppUnderTest first(velanto_upgrade_path(), {"-s"}, environment(session), session.path());
        QVERIFY(first.started());
        QVERIFY(first.wait_for_log("SM_B: entered B2", wait_ms) >= 0);

        AppUnderTest second(velanto_upgrade_path(), {"-s"}, environment(session), session.path());
        QVERIFY(second.started());
        QVERIFY(second.wait_for_log(running_already, wait_ms) >= 0);
        // The message box carries the tool's title; Return dismisses it.
        QVERIFY(second.press_key("Return"));
        QCOMPARE(second.wait_for_exit(wait_ms), 1);
        const QStringList log = second.log();
        QVERIFY(log.filter(running_already).size() == 1);
        QVERIFY(log.filter("Start ").isEmpty()); // no dfu-util run, no window of its own
        QVERIFY(log.filter("Starting sm_A").isEmpty());

        QCOMPARE(first.log().filter("app.exec() returns").size(), 0);
        QCOMPARE(first.finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_GUILESS_MAIN(TestE2eSecondInstance)
#include "test_e2e_second_instance.moc"
