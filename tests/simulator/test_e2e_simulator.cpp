// velanto-upgrade -s end to end: the real program on its own X server against the simulator
// script in each prepared configuration, clicked like a user would. Each test function runs
// as its own CTest test, so they run in parallel.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// Every wait is generous: many of these run at once on a busy machine.
const int wait_ms = 60000;

const QString B1 = "B1: No (DFU-SE) dev. conn.";
const QString B2 = "B2: Conn. to (DFU-SE) dev. with diff. FW rev.";
const QString B3 = "B3: Upgrading FW";
const QString B4 = "B4: Uploading and verifying FW";
const QString B6 = "B6: FW in dev. matches";
const QString B7 = "B7: FW in dev. differs";
const QString B8 = "B8: Invalid (DFU-SE) dev. conn.";
const QString B9 = "B9: Conn. to (DFU-SE) dev. with Empty OTP.";

const QString trace_desired_unit = "device_has_valid_type(3): valid 1, device_type: 3\n";
const QString mismatch = "FW assumed invalid because of product type mismatch.";

// A text logged through QDebug as a QString, with its quotes.
QString quoted(const QString& text) {
    return "\"" + text + "\"";
}
QString entered(const QString& state) {
    return quoted("SM_B: entered " + state);
}
QString sig_B(const QString& name) {
    return quoted("SM_B: /sig_" + name);
}
QString sig_A(const QString& name) {
    return quoted("SM_A: /sig_" + name);
}
QString button(bool enabled) {
    return QString("MainWindow downloadMode: setEnabled ") + (enabled ? "true" : "false");
}

// What the state machine's signals and the button do on entering a state with no unit, and
// on leaving it for a connected one.
QStringList to_B1() {
    return {sig_B("UpgradeImpossible"), button(false), entered(B1)};
}
QStringList to_B2() {
    return {sig_B("DeviceConnected"), sig_B("UpgradePossible"), button(true),
            sig_B("DifferingRevision"), entered(B2)};
}
QStringList download() {
    return QStringList{sig_B("DoDownload"), entered(B3)} + to_B1();
}
QStringList verified() {
    return {sig_B("DeviceConnected"), sig_B("UploadingVerifying"), entered(B4), sig_B("FwMatches"),
            entered(B6)};
}

QString repeated(const QString& line, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

} // namespace

class TestE2eSimulator : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<AppUnderTest> app_;
    QString missing_; // the line that the last follow() did not find

    QString call_log() const { return tmp_->filePath("calls.log"); }

    // A fresh simulated unit in `config`, and the program started against it.
    bool start(const QString& config) {
        tmp_ = std::make_unique<QTemporaryDir>();
        const SimulatorRun simulator(tmp_->filePath("state"));
        if (!tmp_->isValid() || !simulator.setup(config)) {
            return false;
        }
        return start_again();
    }

    // The program started once more against the simulated unit as the last run left it.
    bool start_again() {
        app_.reset();
        QFile::remove(call_log());
        const SimulatorRun simulator(tmp_->filePath("state"));
        QProcessEnvironment env = simulator.program_environment();
        env.insert("VELANTO_SIM_RETURN_DELAY_MS", "300");
        env.insert("VELANTO_SIM_CALL_LOG", call_log());
        app_ = std::make_unique<AppUnderTest>(QStringList{"-s"}, env);
        return app_->started();
    }

    // The index of the next line at or after `from` that is exactly `line`; -1 on time-out.
    int find_line(const QString& line, int from) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const int left = int(std::max<qint64>(0, wait_ms - timer.elapsed()));
            const int found = app_->wait_for_log(line, left, from);
            if (found < 0 || app_->log().at(found) == line) {
                return found;
            }
            from = found + 1;
        }
    }

    // Finds the lines in this order from `from` on; the index of the last, or -1.
    int follow(const QStringList& lines, int from = 0) {
        int at = from - 1;
        for (const QString& line : lines) {
            at = find_line(line, at + 1);
            if (at < 0) {
                missing_ = "missing, in this order: " + line + "\nlog:\n" + app_->log().join('\n');
                return -1;
            }
        }
        return at;
    }

    // The state machine's and the install button's lines, from the machine's first one on;
    // all of them come from the GUI thread, so their order is fixed.
    QStringList machine_lines() const {
        QStringList lines;
        for (const QString& line : app_->log()) {
            if (line.startsWith("\"SM_B: /sig_") || line.startsWith("\"SM_B: entered ") ||
                (!lines.isEmpty() && line.startsWith("MainWindow downloadMode: "))) {
                lines << line;
            }
        }
        return lines;
    }

    QStringList calls() const {
        QFile file(call_log());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    int calls_of(const QString& verb) const {
        int n = 0;
        for (const QString& call : calls()) {
            n += call.section(' ', 0, 0) == verb;
        }
        return n;
    }
    // Waits for `more` further scans than have been made so far: proof that the worker went
    // on polling, without a fixed sleep.
    bool wait_for_scans(int more) {
        const int target = calls_of("list") + more;
        QElapsedTimer timer;
        timer.start();
        while (calls_of("list") < target) {
            if (timer.elapsed() > wait_ms) {
                return false;
            }
            QTest::qWait(50);
        }
        return true;
    }

    int count_lines(const QString& line) const { return app_->log().count(line); }

    // Clicks the install button and waits for the download to end in B1 again.
    int click_and_download(int from) {
        if (!app_->click_install_button()) {
            missing_ = "the install button could not be clicked";
            return -1;
        }
        return follow_download(from);
    }

    // The download that a press of the install button starts, from `from` on; ends in B1.
    int follow_download(int from) {
        const int b1 = follow(download(), from);
        // The worker's side, searched from the click on: the command is given in B3's entry.
        if (b1 >= 0 &&
            follow({sig_A("FwDownloading"), sig_A("FwDownloaded"), sig_A("NoDevConn")}, from) < 0) {
            return -1;
        }
        return b1;
    }

    // The unit is read once more and verified; ends in B6.
    int reread_and_verify(int from) {
        if (follow({sig_A("readingInfo"), sig_A("NoDevConn"), sig_A("DevConn"),
                    sig_A("FwUploading"), sig_A("FwUploadedMatches")},
                   from) < 0) {
            return -1;
        }
        return follow(verified(), from);
    }

private slots:
    void cleanup() {
        app_.reset();
        tmp_.reset();
    }

    // A unit with firmware C1 is upgraded with a click, comes back with C2 and is verified.
    void upgradeCycle() {
        QVERIFY(start("upgrade"));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));
        QVERIFY2(follow({sig_A("readingInfo"), sig_A("NoDevConn"), sig_A("DevConn")}) >= 0,
                 qPrintable(missing_));

        const int b1 = click_and_download(b2 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        const int b6 = reread_and_verify(b1 + 1);
        QVERIFY2(b6 >= 0, qPrintable(missing_));

        QCOMPARE(machine_lines(), to_B1() + to_B2() + download() + verified());
        QCOMPARE(app_->standard_output(), repeated(trace_desired_unit, 2 + 3));
        QCOMPARE(calls_of("version"), 1);
        QCOMPARE(calls_of("upload_OTP"), 2);
        QCOMPARE(calls_of("upload_FW"), 2 + 1); // two information blocks, one whole image
        QCOMPARE(calls_of("download_FW"), 1);

        const QString shot = QDir(SCREENSHOT_DIR).filePath("e2e-upgrade-verified.png");
        QVERIFY(app_->screenshot(shot));

        // Escape stops both machines; the program still ends normally on SIGTERM.
        QVERIFY(app_->press_key("Escape"));
        QVERIFY2(follow({"Msg-handler reset", "Trying to stop sm_A"}, b6 + 1) >= 0,
                 qPrintable(missing_));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
        QVERIFY(app_->log().contains("app.exec() returns:  143"));
    }

    // A unit that resets at the leave request, as ST's bootloader does: dfu-util exits 74 after
    // the whole image, and the window tells the write as a good one, then verifies the unit.
    void upgradeCycleWhenTheUnitResetsAtTheLeave() {
        QVERIFY(start("leave-resets"));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));
        const int b1 = click_and_download(b2 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        const int b6 = reread_and_verify(b1 + 1);
        QVERIFY2(b6 >= 0, qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + to_B2() + download() + verified());

        const QStringList log = app_->log();
        QCOMPARE(log.filter(QRegularExpression("^Exit with 74 from .*download_FW")).size(), 1);
        QCOMPARE(
            log.filter("The write counts as written: dfu-util downloaded the whole image").size(),
            1);
        QCOMPARE(log.filter("Notice: Firmware written. Repeat steps 1 to 4").size(), 1);
        QCOMPARE(log.filter("Notice: Writing the firmware failed").size(), 0);
        QCOMPARE(log.filter("Notice: Verified: the unit runs firmware C2").size(), 1);
        QCOMPARE(calls_of("download_FW"), 1);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // The simulated unit keeps what was written, like a real one: the next start finds it
    // upgraded and only verifies it, until the unit is set up afresh.
    void nextStartFindsTheUnitUpgraded() {
        QVERIFY(start("upgrade"));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));
        const int b1 = click_and_download(b2 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        QVERIFY2(reread_and_verify(b1 + 1) >= 0, qPrintable(missing_));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);

        QVERIFY(start_again());
        QVERIFY2(reread_and_verify(0) >= 0, qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + verified());
        QCOMPARE(calls_of("download_FW"), 0);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // The keyboard alone: the offered button has the focus, Tab keeps it there (the one
    // stop), and Return or keypad Enter start the upgrade as a click does.
    void keyboard_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("tab-return") << QStringList{"Tab", "Return"};
        QTest::newRow("keypad-enter") << QStringList{"KP_Enter"};
    }

    void keyboard() {
        QFETCH(QStringList, keys);
        QVERIFY(start("upgrade"));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));
        for (const QString& key : keys) {
            QVERIFY(app_->press_key(key));
        }
        const int clicked = follow({"Install clicked"}, b2 + 1);
        QVERIFY2(clicked >= 0, qPrintable(missing_));
        QVERIFY2(follow_download(b2 + 1) >= 0, qPrintable(missing_));
        QVERIFY2(reread_and_verify(clicked + 1) >= 0, qPrintable(missing_));
        QCOMPARE(app_->log().filter("Install clicked").size(), 1);
        QCOMPARE(calls_of("download_FW"), 1);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A unit that already runs the program's image goes straight to verification.
    void current() {
        QVERIFY(start("current"));
        QVERIFY2(reread_and_verify(0) >= 0, qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + verified());
        QCOMPARE(app_->standard_output(), repeated(trace_desired_unit, 3));
        QCOMPARE(calls_of("download_FW"), 0);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A unit whose image differs behind the information block fails verification; the
    // button comes back, and a download repairs the unit.
    void differs() {
        QVERIFY(start("differs"));
        const QStringList to_B7 = {sig_B("DeviceConnected"),
                                   sig_B("UploadingVerifying"),
                                   entered(B4),
                                   sig_B("UpgradePossible"),
                                   button(true),
                                   sig_B("FwDiffers"),
                                   entered(B7)};
        const int b7 = follow(to_B1() + to_B7);
        QVERIFY2(b7 >= 0, qPrintable(missing_));
        QVERIFY2(follow({sig_A("FwUploading"), sig_A("FwUploadedDiffers")}) >= 0,
                 qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + to_B7);

        const int b1 = click_and_download(b7 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        QVERIFY2(reread_and_verify(b1 + 1) >= 0, qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + to_B7 + download() + verified());
        QCOMPARE(app_->standard_output(), repeated(trace_desired_unit, 3 + 3));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A unit of another product is named but cannot be upgraded: the click does nothing.
    void otherProduct() {
        QVERIFY(start("other-product"));
        const QStringList to_B8 = {sig_B("DeviceConnected"), sig_B("InvalidProduct"), entered(B8)};
        QVERIFY2(follow(to_B1() + to_B8) >= 0, qPrintable(missing_));
        QCOMPARE(app_->standard_output(),
                 QString("device_has_valid_type(3): valid 1, device_type: 43\n"));

        QVERIFY(app_->click_install_button());
        QVERIFY(wait_for_scans(2));
        QCOMPARE(machine_lines(), to_B1() + to_B8);
        QCOMPARE(calls_of("download_FW"), 0);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A never programmed OTP block leads to B9, where the standard build offers no upgrade.
    void blankOtp_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("product_mismatch");
        QTest::newRow("blank-otp") << "blank-otp" << true;
        // Erased flash names no product either, so the two agree.
        QTest::newRow("blank-unit") << "blank-unit" << false;
    }
    void blankOtp() {
        QFETCH(QString, config);
        QFETCH(bool, product_mismatch);
        QVERIFY(start(config));
        const QStringList to_B9 = {sig_B("DeviceConnected"), sig_B("UpgradeImpossible"),
                                   button(false), sig_B("DifferingRevision"), entered(B9)};
        QVERIFY2(follow(to_B1() + to_B9) >= 0, qPrintable(missing_));
        QCOMPARE(count_lines("OTP is blank."), 1);
        QCOMPARE(app_->log().contains(mismatch), product_mismatch);

        QVERIFY(app_->click_install_button());
        QVERIFY(wait_for_scans(2));
        QCOMPARE(machine_lines(), to_B1() + to_B9);
        QCOMPARE(app_->standard_output(), QString()); // a blank block is decided first
        QCOMPARE(calls_of("download_FW"), 0);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A unit of the desired product whose firmware shows no valid revision of its own
    // counts as one with another revision: it can be upgraded and then verifies.
    void withoutOwnRevision_data() {
        QTest::addColumn<QString>("config");
        QTest::newRow("erased-flash") << "erased-flash";
        QTest::newRow("foreign-firmware") << "foreign-firmware";
    }
    void withoutOwnRevision() {
        QFETCH(QString, config);
        QVERIFY(start(config));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));
        QCOMPARE(count_lines(mismatch), 1);
        const int device_line = app_->log().indexOf("Device connected with:");
        QVERIFY(device_line >= 0);
        QCOMPARE(app_->log().mid(device_line, 4),
                 QStringList({"Device connected with:", " DeviceInfo:", "\tDevice type:\t3",
                              "\tFW_revision:\t"}));

        const int b1 = click_and_download(b2 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        QVERIFY2(reread_and_verify(b1 + 1) >= 0, qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + to_B2() + download() + verified());
        QCOMPARE(count_lines(mismatch), 1); // the upgraded unit matches its product
        QCOMPARE(app_->standard_output(), repeated(trace_desired_unit, 2 + 3));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // No usable listing: the worker keeps scanning, reads nothing, the machine stays in B1.
    void staysWithoutUnit_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("listed_line"); // logged by the parser on every scan
        QTest::newRow("no-unit") << "no-unit" << QString();
        QTest::newRow("two-units") << "two-units" << QString();
        QTest::newRow("three-lines") << "three-lines" << QString();
        QTest::newRow("unknown-serial")
            << "unknown-serial"
            << quoted(R"(Found DFU: [0483:df11] ver=2200, devnum=12, cfg=1, intf=0, )"
                      R"(path=\"1-1.2\", alt=3, name=\"@Device Feature/0xFFFF0000/01*004 e\", )"
                      R"(serial=\"UNKNOWN\")");
    }
    void staysWithoutUnit() {
        QFETCH(QString, config);
        QFETCH(QString, listed_line);
        QVERIFY(start(config));
        QVERIFY2(follow(to_B1() + QStringList{sig_A("NoDevConn")}) >= 0, qPrintable(missing_));
        QVERIFY(wait_for_scans(4));

        QCOMPARE(machine_lines(), to_B1());
        // Every pass announces "no unit", but the repeats are not logged.
        QCOMPARE(count_lines(sig_A("NoDevConn")), 1);
        QCOMPARE(count_lines(sig_A("readingInfo")), 0);
        QCOMPARE(calls().filter(QRegularExpression("^(?!version |list )")), QStringList());
        if (!listed_line.isEmpty()) {
            // Every finished scan has logged it; the latest may still be running.
            const int scans = calls_of("list");
            QVERIFY(count_lines(listed_line) >= scans - 1);
        }
        QCOMPARE(app_->standard_output(), QString());
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A unit whose OTP block cannot be read is a device error: never reported connected,
    // and not read again while it stays attached.
    void otpReadFails() {
        QVERIFY(start("otp-read-fails"));
        QVERIFY2(follow(to_B1() + QStringList{sig_A("readingInfo"), sig_A("NoDevConn")}) >= 0,
                 qPrintable(missing_));
        QVERIFY(app_->wait_for_log("Exit with 74 from", wait_ms) >= 0);
        QVERIFY(wait_for_scans(3));

        QCOMPARE(calls_of("upload_OTP"), 1);
        QCOMPARE(calls_of("upload_FW"), 0);
        QCOMPARE(count_lines(sig_A("DevConn")), 0);
        QCOMPARE(machine_lines(), to_B1());
        QCOMPARE(app_->standard_output(), QString());
        // The worker waits for the faulty unit to go, yet the program still shuts down.
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A failed download goes unnoticed by the worker: the unit is read again, still C1.
    void downloadFails() {
        QVERIFY(start("download-fails"));
        const int b2 = follow(to_B1() + to_B2());
        QVERIFY2(b2 >= 0, qPrintable(missing_));

        const int b1 = click_and_download(b2 + 1);
        QVERIFY2(b1 >= 0, qPrintable(missing_));
        QVERIFY2(follow(to_B2(), b1 + 1) >= 0, qPrintable(missing_));
        QVERIFY2(follow({sig_A("FwDownloaded"), sig_A("readingInfo"), sig_A("DevConn")}, b2 + 1) >=
                     0,
                 qPrintable(missing_));
        QCOMPARE(machine_lines(), to_B1() + to_B2() + download() + to_B2());
        QCOMPARE(app_->log().filter(QRegularExpression("^Exit with 74 from .*download_FW")).size(),
                 1);
        QCOMPARE(calls_of("download_FW"), 1);
        QCOMPARE(app_->standard_output(), repeated(trace_desired_unit, 2 + 2));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_GUILESS_MAIN(TestE2eSimulator)
#include "test_e2e_simulator.moc"
