// The whole program in real mode against the virtual unit: its bundled dfu-util, extracted at
// start-up, loads the virtual libusb, and the user's side is a private X display. Each test
// function is a ctest test of its own.

#include "app_under_test.h"
#include "firmware_image.h"
#include "shown_window.h"
#include "small_tmpfs.h"
#include "vunit_bench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>
#include <csignal>

namespace {

constexpr int return_delay_ms = 500;
// Waits are generous: sixteen of these tests may share the machine.
constexpr int start_ms = 60000;
constexpr int step_ms = 60000;

ImageGen::FirmwareOptions firmware(quint8 type, const QString& revision) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.revision = revision;
    return options;
}

QByteArray otp_of_type(quint8 type) {
    ImageGen::OtpOptions options;
    options.type = type;
    return ImageGen::otp_block(options);
}

// The program's own image, as its resources hold it.
QByteArray program_image() {
    QFile file(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR") + "/firmware.bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Texts the program logs, as fragments of its standard error lines.
const QString reached_B1 = "SM_B: entered B1:";
const QString reached_B2 = "SM_B: entered B2:";
const QString reached_B3 = "SM_B: entered B3:";
const QString reached_B4 = "SM_B: entered B4:";
const QString reached_B6 = "SM_B: entered B6:";
const QString reached_B7 = "SM_B: entered B7:";
const QString reached_B8 = "SM_B: entered B8:";
const QString download_started = "\"0x08000000:leave\", \"-D\"";
const QString OTP_upload_started = "\"0x1FFF7800:512\", \"-U\"";

} // namespace

class TestVunitAppE2e : public QObject {
    Q_OBJECT

private:
    VunitBench bench;
    QScopedPointer<AppUnderTest> app;
    int position = 0; // the log line after the last one followed

    void make_unit(const QByteArray& image, const QByteArray& otp, const QStringList& extra = {}) {
        QVERIFY(bench.write_file("unit_image.bin", image));
        QVERIFY(bench.write_file("unit_otp.bin", otp));
        const auto made =
            bench.vunit(QStringList{"make", "--firmware", bench.file("unit_image.bin"), "--otp",
                                    bench.file("unit_otp.bin"), "--return-delay-ms",
                                    QString::number(return_delay_ms)} +
                        extra);
        QVERIFY2(made.exit_code == 0, qPrintable(made.output));
    }

    void vunit(const QStringList& arguments) {
        const auto done = bench.vunit(arguments);
        QVERIFY2(done.exit_code == 0, qPrintable(done.output));
    }

    // The program's temporary directory, private to the test, where its working directory
    // lies.
    QString temp_dir() const { return bench.file("tmp"); }

    void start_program(const QProcessEnvironment& extra = {}, bool closable_log = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", VunitBench::tools_dir());
        environment.insert("VELANTO_VUNIT_DIR", bench.unit_dir());
        QVERIFY(QDir().mkpath(temp_dir()));
        environment.insert("TMPDIR", temp_dir());
        environment.insert(extra);
        app.reset(new AppUnderTest({}, environment, closable_log));
        QVERIFY2(app->started(), "velanto-upgrade did not start");
        position = 0;
        QVERIFY2(app->wait_for_log("Result of execution test: status was ok", start_ms) >= 0,
                 qPrintable(log_tail("the bundled dfu-util did not run")));
    }

    QString log_tail(const QString& what) const {
        const QStringList lines = app ? app->log() : QStringList();
        return what + "; the log ends with:\n" +
               lines.mid(std::max(0, lines.size() - 40)).join('\n');
    }

    // Waits for each fragment in turn, every one on a later line than the one before.
    void follow(const QStringList& fragments, int timeout_ms = step_ms) {
        for (const QString& fragment : fragments) {
            const int found = app->wait_for_log(fragment, timeout_ms, position);
            QVERIFY2(found >= 0, qPrintable(log_tail("no \"" + fragment + "\" after line " +
                                                     QString::number(position))));
            position = found + 1;
        }
    }

    // Lines from `from` on that contain the fragment.
    int count_in_log(const QString& fragment, int from = 0) const {
        const QStringList lines = app->log();
        int count = 0;
        for (int i = from; i < lines.size(); ++i)
            count += lines[i].contains(fragment) ? 1 : 0;
        return count;
    }

    // The unit resets at the leave as ST's bootloader does: the one failed run in the log is
    // the download's (exit code 74 after the whole image), and the log says why it counts as
    // written.
    void only_the_leave_went_unconfirmed() const {
        QCOMPARE(count_in_log("Exit with"), 1);
        QCOMPARE(count_in_log("Exit with 74 from"), 1);
        QCOMPARE(count_in_log("The write counts as written: dfu-util downloaded the whole image "
                              "(\"File downloaded successfully\") and failed (exit code 74) "
                              "only at the leave request"),
                 1);
    }

    // dfu-util runs the program started whose arguments contain the fragment.
    int count_starts(const QString& fragment) const {
        int count = 0;
        for (const QString& line : app->log())
            count += line.startsWith("Start ") && line.contains(fragment) ? 1 : 0;
        return count;
    }

    // How often dfu-util has looked at the bus so far: one more for every listing.
    int bus_runs() const {
        static const QRegularExpression runs(": (\\d+) dfu-util run");
        const auto status = bench.vunit({"status"});
        const QRegularExpressionMatch match = runs.match(status.output);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // Waits until the worker has listed the bus `more` more times (it lists about once a
    // second while a unit is attached).
    bool wait_for_bus_runs(int more) const {
        const int target = bus_runs() + more;
        for (int waited = 0; waited < step_ms; waited += 100) {
            if (bus_runs() >= target)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Waits until the unit's status (velanto-vunit status) contains the fragment.
    bool wait_for_unit_status(const QString& fragment) const {
        QElapsedTimer clock;
        clock.start();
        while (!bench.vunit({"status"}).output.contains(fragment)) {
            if (clock.elapsed() > step_ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // The revision in the next "Device connected with:" message: its FW_revision line.
    QString next_connected_revision() {
        follow({"Device connected with:"});
        const int line = app->wait_for_log("\tFW_revision:\t", step_ms, position);
        if (line < 0)
            return "no FW_revision line";
        position = line + 1;
        return app->log().at(line).section('\t', 2);
    }

    void click_install() {
        QVERIFY(app->click_install_button());
        follow({"Install clicked", "SM_B: /sig_DoDownload", reached_B3});
    }

    // From a unit that is offered the upgrade: the click, the download, the unit away and
    // back with the program's image, verified.
    void upgrade_and_verify() {
        click_install();
        follow({download_started, "SM_A: /sig_FwDownloaded", reached_B1});
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "SM_A: /sig_FwUploading", "Uploaded FW matches", "SM_B: /sig_FwMatches",
                reached_B6});
        QCOMPARE(bench.dump_flash(program_image().size()), program_image());
    }

private slots:
    void initTestCase() {
        QVERIFY2(!VunitBench::tools_dir().isEmpty(), "VELANTO_VUNIT_TOOLS is not set");
        QVERIFY2(program_image().size() > 2048, "the program's firmware.bin is missing");
        QVERIFY(bench.ready());
    }

    void cleanup() {
        if (app && QTest::currentTestFailed()) {
            // Beside the test's other output, in the build's test directory.
            QString name = QString("vunit_app_e2e_%1").arg(QTest::currentTestFunction());
            if (QTest::currentDataTag())
                name += QString("_%1").arg(QTest::currentDataTag()).replace(' ', '_');
            const QString path = QDir::current().filePath(name + ".png");
            if (app->screenshot(path))
                qInfo().noquote() << "The window at the failure:" << path;
        }
        app.reset();
        bench.vunit({"remove"});
    }

    void upgrade_cycle_data() {
        QTest::addColumn<QString>("leave");
        QTest::newRow("leave answered") << "answers";
        // ST's bootloader in the field: dfu-util exits 74 after the whole image is written.
        QTest::newRow("reset before the status") << "reset-before-status";
        QTest::newRow("reset before the acknowledgement") << "reset-before-ack";
    }

    // Click to verified in each way the unit may take the leave request: the window tells
    // every one as written, the bar ends as after a good write, and the verification decides.
    void upgrade_cycle() {
        QFETCH(QString, leave);
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3), {"--leave", leave});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({"SM_B: /sig_UpgradePossible", "SM_B: /sig_DifferingRevision", reached_B2});
        click_install();
        follow({download_started});
        // The window from the click to the written notice: the bar never red, its fill never
        // going back while it is shown.
        QStringList bar_texts;
        int fill = -1;
        QElapsedTimer watching;
        watching.start();
        QJsonObject state;
        do {
            state = app->window_state();
            if (state.value("bar_visible").toBool()) {
                bar_texts << state.value("bar_text").toString();
                const int value = state.value("bar_value").toInt();
                QVERIFY2(value >= fill, qPrintable(bar_texts.join(" | ")));
                fill = value;
                QVERIFY(!state.value("bar_style").toString().contains("rgb(200,40,30)"));
            }
            QThread::msleep(20);
        } while (state.value("notice").toString() != settings_text("notice_written") &&
                 watching.elapsed() < step_ms);
        QCOMPARE(state.value("notice").toString(), settings_text("notice_written"));
        QVERIFY2(!bar_texts.contains(settings_text("progress_writeFailed")),
                 qPrintable(bar_texts.join(" | ")));
        QVERIFY2(!bar_texts.filter("Writing ").isEmpty(), qPrintable(bar_texts.join(" | ")));
        follow({"SM_A: /sig_FwDownloaded", reached_B1});
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "SM_A: /sig_FwUploading", "Uploaded FW matches", "SM_B: /sig_FwMatches",
                reached_B6});
        QCOMPARE(bench.dump_flash(program_image().size()), program_image());
        QCOMPARE(app->window_state().value("notice").toString(),
                 settings_text("notice_verified", {"C2"}));

        // The log keeps dfu-util's exit code and says why the write counts as written.
        const bool resets = leave != "answers";
        QCOMPARE(count_in_log("Exit with 74 from"), resets ? 1 : 0);
        QCOMPARE(count_in_log("Exit with"), resets ? 1 : 0);
        QCOMPARE(count_in_log("The write counts as written: dfu-util downloaded the whole image"),
                 resets ? 1 : 0);
        QCOMPARE(count_in_log(settings_text("notice_writeFailed", {"74"})), 0);
        QCOMPARE(count_starts(download_started), 1);
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // Click to verified with the unit at an STM32F4's typical speed (sector erases of a quarter
    // to a whole second, some 220 ms a block with the busy times it reports): the bar shows each
    // phase, and no time-out trips.
    void real_speed_cycle() {
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3),
                  {"--timing", "stm32f4-typical"});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        QElapsedTimer cycle;
        cycle.start();
        click_install();
        QStringList bar_texts;
        const QString verified = settings_text("notice_verified", {"C2"});
        QJsonObject state;
        do {
            QThread::msleep(20);
            state = app->window_state();
            const QString text = state.value("bar_text").toString();
            if (state.value("bar_visible").toBool() &&
                (bar_texts.isEmpty() || bar_texts.last() != text)) {
                bar_texts << text;
            }
        } while (state.value("notice").toString() != verified && cycle.elapsed() < 5 * step_ms);
        QCOMPARE(state.value("notice").toString(), verified);
        qInfo().noquote()
            << QString("Click to verified at typical speed: %1 ms").arg(cycle.elapsed());
        for (const char* phase : {"Upgrading firmware", "Erasing ", "Writing ", "Verifying "}) {
            QVERIFY2(!bar_texts.filter(phase).isEmpty(),
                     qPrintable(QString("no %1 in: %2").arg(phase, bar_texts.join(" | "))));
        }
        QCOMPARE(count_in_log("Process did not finish in time"), 0);
        QCOMPARE(count_in_log(settings_text("notice_writeFailed", {"74"})), 0);
        QCOMPARE(bench.dump_flash(program_image().size()), program_image());
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A block stalls midway and the unit stays in its bootloader, half written; its first
    // block, with the information block, already holds the new revision. The window tells the
    // write as failed, the verification finds the flash differing, and a second click writes
    // the whole image.
    void stalled_download_is_failed_and_written_again() {
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit({"fault", "stall-download", "--after-bytes", "100000"});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        click_install();
        follow({download_started, "Exit with 74 from",
                "The write counts as failed: dfu-util failed (exit code 74) while writing at",
                "Notice: " + settings_text("notice_writeFailed", {"74"})});
        QTRY_COMPARE_WITH_TIMEOUT(app->window_state().value("bar_text").toString(),
                                  settings_text("progress_writeFailed"), step_ms);
        QCOMPARE(count_in_log("The write counts as written"), 0);

        // Still attached: read again, the new revision, verified, differing, offered again.
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "Uploaded FW does not match",
                "Notice: " + settings_text("notice_differs"), reached_B7});
        QVERIFY(bench.dump_flash(program_image().size()) != program_image());
        upgrade_and_verify();
        QCOMPARE(count_starts(download_started), 2);
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // Each upload request answered only after 200 ms: the read-back takes many times the
    // time-out, yet moves all the while, and is verified.
    void slow_readback_is_verified() {
        make_unit(program_image(), otp_of_type(3));
        vunit({"fault", "slow-upload", "--delay-ms", "200"});
        QProcessEnvironment short_time_out;
        short_time_out.insert("VELANTO_COMMAND_TIMEOUT_MS", "2000");
        start_program(short_time_out);
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "SM_A: /sig_FwUploading"});
        QElapsedTimer reading;
        reading.start();
        follow({"Uploaded FW matches", reached_B6}, 10 * step_ms);
        QVERIFY2(reading.elapsed() > 2 * 2000, "the read-back was not slow");
        QCOMPARE(count_in_log("Process did not finish in time"), 0);
        QCOMPARE(count_in_log("Exit with"), 0);
        QCOMPARE(app->window_state().value("notice").toString(),
                 settings_text("notice_verified", {"C2"}));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A read-back that stops moving while the unit stays attached is killed, and the window
    // says that the unit stopped answering while its status line says it is connected.
    void frozen_readback_is_killed_and_told() {
        make_unit(program_image(), otp_of_type(3));
        vunit({"fault", "freeze-upload", "--after-bytes", "100000"});
        QProcessEnvironment short_time_out;
        short_time_out.insert("VELANTO_COMMAND_TIMEOUT_MS", "2000");
        start_program(short_time_out);
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "SM_A: /sig_FwUploading",
                "waitForFinished(): Process did not finish in time", "will kill it: it only reads",
                "Exit with -1 from", "Notice: " + settings_text("notice_verifyStalled"),
                reached_B7});
        const QJsonObject state = app->window_state();
        QCOMPARE(state.value("notice").toString(), settings_text("notice_verifyStalled"));
        QCOMPARE(state.value("status").toString(),
                 shown_settings_text("status_devRev",
                                     {"Kal-40", settings_text("revision_onUnit", {"C2"})}));
        QCOMPARE(count_in_log(settings_text("notice_verifyInterrupted")), 0);
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    void current_unit_is_only_verified() {
        make_unit(program_image(), otp_of_type(3));
        start_program();
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({"SM_B: /sig_DeviceConnected", reached_B4, "SM_B: /sig_FwMatches", reached_B6});
        QCOMPARE(count_in_log(reached_B2), 0);
        QCOMPARE(count_in_log(reached_B3), 0);
        QCOMPARE(count_starts(download_started), 0);
        // The trace of the guards (tried in order, the fourth holds) is flushed at exit.
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
        QCOMPARE(app->standard_output(),
                 QString("device_has_valid_type(3): valid 1, device_type: 3\n").repeated(3));
    }

    void differing_byte_data() {
        QTest::addColumn<bool>("changed_image"); // or a read that changes a byte, once

        QTest::newRow("read changes a byte") << false;
        QTest::newRow("unit holds a changed image") << true;
    }

    // Same revision, one byte different: verification fails, and the user may upgrade again.
    void differing_byte() {
        QFETCH(bool, changed_image);
        ImageGen::FirmwareOptions changed;
        changed.change_byte_at = 0x20000; // far behind the information block
        make_unit(changed_image ? ImageGen::firmware_image(changed) : program_image(),
                  otp_of_type(3));
        if (!changed_image)
            vunit({"fault", "corrupt-read", "--address", "0x08030000", "--times", "1"});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C2"));
        follow({reached_B4, "Uploaded FW does not match", "SM_A: /sig_FwUploadedDiffers",
                "SM_B: /sig_UpgradePossible", "SM_B: /sig_FwDiffers", reached_B7});
        upgrade_and_verify();
    }

    void another_product() {
        ImageGen::FirmwareOptions other = firmware(43, "A3");
        other.info.name = "J9";
        make_unit(ImageGen::firmware_image(other), otp_of_type(43));
        start_program();
        follow({"Device connected with:", "\tDevice type:\t43", "\tFW_revision:\tA3",
                "SM_B: /sig_InvalidProduct", reached_B8});
        // Nothing more happens while it stays attached.
        QVERIFY(wait_for_bus_runs(3));
        QCOMPARE(count_in_log("SM_B: entered", position), 0);
        QCOMPARE(count_starts(OTP_upload_started), 1);
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
        QCOMPARE(app->standard_output(),
                 QString("device_has_valid_type(3): valid 1, device_type: 43\n"));
    }

    // A read that fails parks the worker until the unit is unplugged; only then is it read
    // again. The worker's device error signal is not logged: the failed command's exit line
    // and the absence of any further reading show it.
    void stalled_read_parks_the_worker() {
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit({"fault", "stall"}); // every OTP read, until cleared
        start_program();
        follow({"SM_A: /sig_readingInfo", "SM_A: /sig_NoDevConn", OTP_upload_started});
        const int failed = app->wait_for_log("Exit with 74 from", step_ms, position);
        QVERIFY2(failed >= 0, qPrintable(log_tail("the OTP read did not fail")));
        QVERIFY(app->log().at(failed).contains(OTP_upload_started));
        position = failed + 1;

        // Parked: listing on, reading never again, although the unit is still there.
        QVERIFY(wait_for_bus_runs(4));
        QCOMPARE(count_in_log("SM_A: /sig_readingInfo", position), 0);
        QCOMPARE(count_starts(OTP_upload_started), 1);
        QCOMPARE(count_in_log("SM_A: /sig_DevConn"), 0);
        QCOMPARE(count_in_log("Device connected with:"), 0);

        // Unplugged and seen gone, healed, plugged in again: read anew and offered the upgrade.
        vunit({"detach"});
        QVERIFY(wait_for_bus_runs(2));
        vunit({"fault", "clear"});
        vunit({"attach"});
        follow({"SM_A: /sig_readingInfo", "SM_A: /sig_NoDevConn", OTP_upload_started,
                "SM_A: /sig_DevConn"});
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        QCOMPARE(count_in_log("Exit with"), 1);
    }

    // Shutting down must not wait for a faulty unit to be unplugged.
    void quitting_while_the_worker_is_parked() {
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit({"fault", "stall"});
        start_program();
        follow({OTP_upload_started, "Exit with 74 from"});
        QVERIFY(wait_for_bus_runs(2));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
        follow({"SM_A: Waiting in dtor"});
    }

    void write_is_never_cut_short_data() {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("exit_status"); // -1: the program goes on after the stop
        QTest::newRow("Escape") << "Escape" << -1;
        QTest::newRow("window closed") << "close" << 0;
        QTest::newRow("SIGINT") << "SIGINT" << 128 + SIGINT;
        QTest::newRow("SIGTERM") << "SIGTERM" << 128 + SIGTERM;
        // The terminal the program was started from is closed.
        QTest::newRow("SIGHUP") << "SIGHUP" << 128 + SIGHUP;
        // Ctrl+\\ on that terminal.
        QTest::newRow("SIGQUIT") << "SIGQUIT" << 128 + SIGQUIT;
    }

    // A stop in the middle of a download waits for it, saying so in the window: the unit
    // holds the whole image afterwards, and the working directory is removed at the end.
    void write_is_never_cut_short() {
        QFETCH(QString, stop);
        QFETCH(int, exit_status);
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3), {"--poll-ms", "10"});
        // The unit holds the write midway, so the stop surely comes while it runs.
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        click_install();
        follow({download_started});
        QVERIFY(wait_for_unit_status("download held"));

        if (stop == "Escape") {
            QVERIFY(app->press_key("Escape"));
            // In the middle of an upgrade the stop is asked first.
            QVERIFY(app->answer_stop_question(settings_text("stop_askStop"), step_ms));
        } else if (stop == "close")
            QVERIFY(app->close_main_window());
        else
            QVERIFY(app->send_signal(stop == "SIGINT"    ? SIGINT
                                     : stop == "SIGHUP"  ? SIGHUP
                                     : stop == "SIGQUIT" ? SIGQUIT
                                                         : SIGTERM));
        follow({"Waiting for the firmware write to finish",
                "Notice: Waiting for the firmware write to finish"});
        QCOMPARE(count_in_log("SM_A: /sig_FwDownloaded"), 0); // still writing meanwhile
        vunit({"fault", "clear"});
        follow({"SM_A: /sig_FwDownloaded", "The firmware write has ended"});
        only_the_leave_went_unconfirmed();
        QCOMPARE(count_in_log("Oops, SM_A not dead yet"), 0);
        // Never "Stopped" while the write still ran.
        QCOMPARE(count_in_log("Notice: " + settings_text("notice_stopped")), 0);
        QCOMPARE(bench.dump_flash(program_image().size()), program_image());

        if (exit_status < 0) {
            // A stop is told as a stop, with what came before it.
            follow({"Notice: " + settings_text("notice_stoppedAfterWrite")});
            QVERIFY(wait_for_bus_runs(0)); // still running
            exit_status = AppUnderTest::exit_status_after_sigterm;
            QCOMPARE(app->finish(), exit_status);
        } else {
            QCOMPARE(app->wait_for_exit(step_ms), exit_status);
        }
        follow({QString("app.exec() returns:  %1").arg(exit_status), "SM_A: Waiting in dtor"});
        QCOMPARE(QDir(temp_dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void write_outlives_its_lost_reader_data() {
        QTest::addColumn<bool>("killed"); // else the log pipe closes
        QTest::newRow("program killed") << true;
        QTest::newRow("log pipe closed") << false;
    }

    // Whoever reads the output may go away in the middle of a download: the program killed
    // outright (dfu-util's progress lines then go nowhere), or the pipe of the program's log
    // (| tee, ended). The write still ends with the whole image on the unit.
    void write_outlives_its_lost_reader() {
        QFETCH(bool, killed);
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3), {"--poll-ms", "10"});
        // The unit holds the write midway until its reader has gone.
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        start_program({}, !killed);
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        click_install();
        follow({download_started});
        QVERIFY(wait_for_unit_status("download held"));
        if (killed) {
            QVERIFY(app->send_signal(SIGKILL));
            QCOMPARE(app->wait_for_exit(step_ms), -1);
        } else {
            app->close_log_pipe();
        }
        vunit({"fault", "clear"});

        QElapsedTimer clock;
        clock.start();
        QByteArray flash = bench.dump_flash(program_image().size());
        while (flash != program_image() && clock.elapsed() < step_ms) {
            QThread::msleep(200);
            flash = bench.dump_flash(program_image().size());
        }
        QCOMPARE(flash, program_image());
        if (!killed) {
            // Without its log the program carries on: it verifies the unit when it is back.
            const QString verified = settings_text("notice_verified", {"C2"});
            QString notice;
            for (clock.restart(); notice != verified && clock.elapsed() < step_ms;) {
                QThread::msleep(200);
                notice = app->window_state().value("notice").toString();
            }
            QCOMPARE(notice, verified);
            QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
        }
    }

    // The window killed outright in the middle of its write and started again: its dfu-util
    // writes on and holds the unit's lock, so the new window tells the unit as in use (never
    // as a unit that did not answer, never with advice to disconnect it) until the write is
    // over, and then verifies the unit, which holds the image. The new window has a runtime
    // directory of its own, as one started through sudo would. The unit holds the write
    // midway until the new window has looked, however long its start takes.
    void restarted_while_its_killed_write_runs() {
        QVERIFY(bench.write_file("unit_image.bin", ImageGen::firmware_image(firmware(3, "C1"))));
        QVERIFY(bench.write_file("unit_otp.bin", otp_of_type(3)));
        vunit({"make", "--firmware", bench.file("unit_image.bin"), "--otp",
               bench.file("unit_otp.bin"), "--return-delay-ms", QString::number(return_delay_ms),
               "--poll-ms", "20"});
        vunit({"fault", "hold-download", "--after-bytes", "100000"});
        QProcessEnvironment shared;
        QVERIFY(QDir().mkpath(bench.file("locks")));
        shared.insert("VELANTO_UNIT_LOCK_DIR", bench.file("locks"));
        start_program(shared);
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        click_install();
        follow({download_started});
        QVERIFY(wait_for_unit_status("download held"));
        QVERIFY(app->send_signal(SIGKILL));
        QCOMPARE(app->wait_for_exit(step_ms), -1);

        start_program(shared);
        // A command line meanwhile, with a runtime directory of its own: the unit is busy.
        QProcess cli;
        QProcessEnvironment cli_environment = QProcessEnvironment::systemEnvironment();
        cli_environment.insert("LD_LIBRARY_PATH", VunitBench::tools_dir());
        cli_environment.insert("VELANTO_VUNIT_DIR", bench.unit_dir());
        cli_environment.insert("VELANTO_UNIT_LOCK_DIR", bench.file("locks"));
        cli_environment.insert("XDG_RUNTIME_DIR", bench.file("locks"));
        cli.setProcessEnvironment(cli_environment);
        cli.start(qEnvironmentVariable("VELANTO_CLI_PROGRAM"), {"upgrade", "--json"});
        QVERIFY2(cli.waitForStarted(step_ms), "VELANTO_CLI_PROGRAM does not start");
        QVERIFY(cli.waitForFinished(step_ms));
        const QByteArray cli_output = cli.readAllStandardOutput();
        QVERIFY2(cli.exitCode() == 2, cli_output.constData());
        QVERIFY2(cli_output.contains("\"reason\":\"unit_busy\""), cli_output.constData());

        follow({"Notice: " + settings_text("notice_unitBusy")});
        QVERIFY2(bench.dump_flash(program_image().size()) != program_image(),
                 "the write was over before the new window looked");
        // Found locked: the new window did not even try to read the unit.
        QCOMPARE(count_in_log(OTP_upload_started) - count_in_log(OTP_upload_started, position), 0);
        vunit({"fault", "clear"});
        follow({"Notice: " + settings_text("notice_verified", {"C2"})});
        QCOMPARE(bench.dump_flash(program_image().size()), program_image());
        QCOMPARE(count_starts(download_started), 0);
        for (const QString& notice : app->log().filter(QRegularExpression("^Notice: "))) {
            QVERIFY2(!notice.contains("Disconnect") && !notice.contains("did not answer"),
                     qPrintable(notice));
        }
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // The temporary folder's disk full while dfu-util saves a block it read: the notice
    // names the folder and what to do, once (the read is tried again without a notice each
    // time), a partial read-back is removed, and nothing is written.
    void full_temporary_folder_is_told_as_the_computers_data() {
        QTest::addColumn<bool>("current");    // a unit running the image: it is read back
        QTest::addColumn<int>("spare_pages"); // beside the working files
        QTest::newRow("during the OTP read") << false << 0;
        QTest::newRow("during the read-back") << true << 3;
    }

    void full_temporary_folder_is_told_as_the_computers() {
        QFETCH(bool, current);
        QFETCH(int, spare_pages);
        SmallTmpfs tmp(qEnvironmentVariable("VELANTO_BUNDLED_TOOL_DIR"),
                       {"firmware.dfu", "firmware.bin", "dfu-util", "libusb-1.0.so.0"},
                       spare_pages);
        if (!tmp.ready()) {
            QSKIP(qPrintable(tmp.why_not()));
        }
        make_unit(current ? program_image() : ImageGen::firmware_image(firmware(3, "C1")),
                  otp_of_type(3));
        const QByteArray before = bench.dump_flash(program_image().size());
        QProcessEnvironment environment;
        environment.insert("TMPDIR", tmp.path());
        start_program(environment);
        const QString notice = "Notice: " + settings_text("notice_diskFull", {tmp.path()});
        follow({notice});
        QVERIFY(wait_for_bus_runs(4));
        QCOMPARE(count_in_log(notice), 1);
        if (!current) {
            // Not parked as a faulty unit: read again at the next passes, unplugged or not.
            QVERIFY2(count_starts(OTP_upload_started) >= 2, qPrintable(log_tail("one read")));
        }
        QCOMPARE(count_in_log(settings_text("notice_readFailed")), 0);
        QCOMPARE(count_in_log(settings_text("notice_verifyInterrupted")), 0);
        QCOMPARE(count_starts(download_started), 0);
        QCOMPARE(bench.dump_flash(program_image().size()), before);
        const QStringList working = QDir(tmp.path()).entryList({"upgrade_*"}, QDir::Dirs);
        QCOMPARE(working.size(), 1);
        QVERIFY(!QFile::exists(tmp.path() + "/" + working.front() + "/uploaded_FW.bin"));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // How a command that hangs is made: the arguments of velanto-vunit's fault command.
    static void hung_commands_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<bool>("listing");
        QTest::newRow("list") << QStringList{"fault", "hang"} << true;
        QTest::newRow("OTP upload") << QStringList{"fault",   "stall",   "--alt",      "2",
                                                   "--error", "timeout", "--delay-ms", "600000"}
                                    << false;
    }

    void hung_command_is_killed_after_its_time_out_data() { hung_commands_data(); }

    // A read that hangs is killed at its time-out and reported as failed; the worker goes on.
    void hung_command_is_killed_after_its_time_out() {
        QFETCH(QStringList, fault);
        QFETCH(bool, listing);
        constexpr int timeout_ms = 2000;
        constexpr int margin_ms = 10000; // a busy machine
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit(fault + QStringList{"--times", "1"});
        QProcessEnvironment short_time_out;
        short_time_out.insert("VELANTO_COMMAND_TIMEOUT_MS", QString::number(timeout_ms));
        start_program(short_time_out);
        follow({"Command time-out: 2000 ms"});
        if (!listing)
            follow({OTP_upload_started});
        QElapsedTimer hung;
        hung.start();
        follow({"waitForFinished(): Process did not finish in time", "will kill it: it only reads",
                "Exit with -1 from"});
        QVERIFY2(hung.elapsed() < timeout_ms + margin_ms,
                 qPrintable(QString::number(hung.elapsed())));
        QVERIFY(app->log().at(position - 1).contains(listing ? "\"-l\"" : OTP_upload_started));
        // The window tells what the log knows; the next listing that works takes it down.
        if (listing)
            follow({"Notice: " + settings_text("notice_listFailed")});

        if (!listing) {
            // The read failed: the worker waits for the unit to be plugged in again, listing on.
            QVERIFY(wait_for_bus_runs(2));
            vunit({"detach"});
            QVERIFY(wait_for_bus_runs(2));
            vunit({"attach"});
        }
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        QVERIFY2(hung.elapsed() < timeout_ms + 2 * margin_ms,
                 qPrintable(QString::number(hung.elapsed())));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    void shutdown_is_not_held_up_by_a_hung_command_data() { hung_commands_data(); }

    // With the default time-out of 30 s, a stop request ends the hung read at once.
    void shutdown_is_not_held_up_by_a_hung_command() {
        QFETCH(QStringList, fault);
        QFETCH(bool, listing);
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit(fault);
        start_program();
        if (listing) {
            // The run counts itself before it hangs.
            for (int waited = 0; bus_runs() < 1 && waited < step_ms; waited += 50)
                QThread::msleep(50);
        } else {
            follow({OTP_upload_started});
        }
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(app->send_signal(SIGTERM));
        QCOMPARE(app->wait_for_exit(step_ms), 128 + SIGTERM);
        // Ended by the stop, not by the time-out: a shutdown that waited for the hung command
        // would have taken the 30 s of its time-out at the least.
        QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
        follow({"Stop requested: killing", "SM_A: Waiting in dtor"});
        QCOMPARE(count_in_log("did not finish in time"), 0);
        QCOMPARE(QDir(temp_dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void swap_right_after_the_click_data() {
        QTest::addColumn<int>("gap_ms");
        for (const int gap : {0, 300, 600, 900})
            QTest::newRow(qPrintable(QString("%1 ms").arg(gap))) << gap;
    }

    // The user clicks install and at once unplugs the Kal-40 unit; a J9 unit of another
    // serial takes its port `gap_ms` later. The J9 must never be written: its flash is the
    // same before and after. Repeated VELANTO_SWAP_RUNS times (default 3) in one program run.
    // The bus is held from before the click until the swap is made, so that the program's
    // next look at the bus, the one before its download included, comes after the swap
    // however long the click and the swap take on a busy machine.
    void swap_right_after_the_click() {
        QFETCH(int, gap_ms);
        const int runs = qEnvironmentVariableIsSet("VELANTO_SWAP_RUNS")
                             ? qEnvironmentVariableIntValue("VELANTO_SWAP_RUNS")
                             : 3;
        const QString kal40_serial = "206D32A3524E";
        const QString j9_serial = "5E43A1C0D9F2";
        ImageGen::FirmwareOptions j9 = firmware(43, "A3");
        j9.info.name = "J9";
        const QByteArray j9_image = ImageGen::firmware_image(j9) + pattern_image(200000, 9);
        QVERIFY(bench.write_file("j9.bin", j9_image));
        QVERIFY(bench.write_file("kal40.bin", ImageGen::firmware_image(firmware(3, "C1"))));
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        start_program();

        int differing_bytes = 0;
        for (int run = 0; run < runs; ++run) {
            QCOMPARE(next_connected_revision(), QString("C1"));
            follow({reached_B2});
            vunit({"hold-bus"});
            const bool clicked = app->click_install_button();
            vunit({"swap", "--firmware", bench.file("j9.bin"), "--otp-type", "43", "--serial",
                   j9_serial, "--after-ms", QString::number(gap_ms)});
            vunit({"release-bus"});
            QVERIFY(clicked);
            follow({"Install clicked", "SM_B: /sig_DoDownload", reached_B3});
            follow({"\tDevice type:\t43", "SM_B: /sig_InvalidProduct", reached_B8});

            const QByteArray flash = bench.dump_flash(j9_image.size());
            QCOMPARE(flash.size(), j9_image.size());
            for (int i = 0; i < flash.size(); ++i)
                differing_bytes += flash[i] != j9_image[i] ? 1 : 0;

            // A Kal-40 in the port again, for the next run.
            vunit({"swap", "--firmware", bench.file("kal40.bin"), "--otp-type", "3", "--serial",
                   kal40_serial});
        }
        qInfo().noquote() << QString("Swap at %1 ms: %2 run(s), %3 byte(s) of the J9 differ, "
                                     "%4 download(s) started")
                                 .arg(gap_ms)
                                 .arg(runs)
                                 .arg(differing_bytes)
                                 .arg(count_starts(download_started));
        QCOMPARE(differing_bytes, 0);
        QCOMPARE(count_starts(download_started), 0);
        QCOMPARE(count_in_log("Download dropped: the unit changed"), runs);
    }

    // Puts another file in the place of the program's working image, as a hostile user or a
    // broken disk might; returns the working image's path.
    QString replace_working_image(const QString& replacement) {
        const QStringList dirs = QDir(temp_dir()).entryList({"upgrade_*"}, QDir::Dirs);
        if (dirs.size() != 1)
            return "not one working directory: " + dirs.join(' ');
        const QString path = temp_dir() + "/" + dirs.front() + "/firmware.bin";
        QByteArray bytes = program_image();
        if (replacement == "one byte changed") {
            bytes[0x20000] = char(bytes[0x20000] ^ 0x01);
        } else if (replacement == "another product's image") {
            ImageGen::FirmwareOptions other = firmware(43, "A3");
            other.info.name = "J9";
            bytes = ImageGen::firmware_image(other);
        } else if (replacement == "cut to 1000 bytes") {
            bytes = bytes.left(1000);
        }
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return "cannot write " + path;
        return path;
    }

    void working_image_replaced_data() {
        QTest::addColumn<bool>("before_click"); // else before the verification
        QTest::addColumn<QString>("replacement");
        for (const char* replacement :
             {"one byte changed", "another product's image", "cut to 1000 bytes"}) {
            QTest::addRow("before the click, %s", replacement) << true << replacement;
            QTest::addRow("before the verification, %s", replacement) << false << replacement;
        }
    }

    // The working image is replaced while the window runs: the click writes nothing, a unit
    // that runs the desired revision is never called verified, and the window says why.
    void working_image_replaced() {
        QFETCH(bool, before_click);
        QFETCH(QString, replacement);
        const QByteArray unit_image =
            before_click ? ImageGen::firmware_image(firmware(3, "C1")) : program_image();
        make_unit(unit_image, otp_of_type(3),
                  before_click ? QStringList() : QStringList{"--detached"});
        start_program();
        QString path;
        QString notice;
        if (before_click) {
            QCOMPARE(next_connected_revision(), QString("C1"));
            follow({reached_B2});
            path = replace_working_image(replacement);
            QVERIFY2(path.endsWith("/firmware.bin"), qPrintable(path));
            notice = settings_text("notice_imageChangedBeforeWrite", {path});
            click_install();
            follow({"Download dropped: the firmware image is not proven", "Notice: " + notice});
            // Read afresh and offered again; the notice stays.
            QCOMPARE(next_connected_revision(), QString("C1"));
            follow({reached_B2});
            QCOMPARE(count_starts(download_started), 0);
            QCOMPARE(count_in_log("SM_A: /sig_FwDownloading"), 0);
        } else {
            path = replace_working_image(replacement);
            QVERIFY2(path.endsWith("/firmware.bin"), qPrintable(path));
            notice = settings_text("notice_imageChangedBeforeVerify", {path});
            vunit({"attach"});
            QCOMPARE(next_connected_revision(), QString("C2"));
            follow({reached_B4, "Verification dropped: the firmware image is not proven",
                    "Notice: " + notice, reached_B7});
            QCOMPARE(count_in_log("Uploaded FW matches"), 0);
            QCOMPARE(count_in_log("SM_B: /sig_FwMatches"), 0);
            QCOMPARE(count_in_log("Notice: " + settings_text("notice_differs")), 0);
            // Not even read back: the flash is compared with nothing.
            QCOMPARE(count_starts("0x08000000:" + QString::number(program_image().size())), 0);
        }
        QCOMPARE(app->window_state().value("notice").toString(), notice);
        QCOMPARE(bench.dump_flash(unit_image.size()), unit_image);
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    void working_tool_replaced_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("dfu-util") << "dfu-util";
        QTest::newRow("libusb") << "libusb-1.0.so.0";
    }

    // The working dfu-util or its libusb is replaced while the window runs: it is never run
    // again, and the window says why.
    void working_tool_replaced() {
        QFETCH(QString, file);
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});

        const QStringList dirs = QDir(temp_dir()).entryList({"upgrade_*"}, QDir::Dirs);
        QCOMPARE(dirs.size(), 1);
        const QString dir = temp_dir() + "/" + dirs.front();
        const QString marker = bench.file("replacement-ran");
        QVERIFY(QFile::remove(dir + "/" + file));
        QFile replacement(dir + "/" + file);
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        replacement.write(QString("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        replacement.close();
        QVERIFY(replacement.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        follow({"Not started: the working copy of dfu-util or its libusb is not the program's own",
                "Notice: " + settings_text("notice_toolChanged", {dir}), reached_B1});
        // Two more polls, each refused before dfu-util could start: the bus is not looked at.
        const int runs = bus_runs();
        const QString refused = "Not started: the working copy of dfu-util or its libusb";
        follow({refused, refused});
        QCOMPARE(bus_runs(), runs);
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(app->window_state().value("notice").toString(),
                 settings_text("notice_toolChanged", {dir}));
        QCOMPARE(app->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // The unit drops off the bus with the first 600 bytes written: every sector was erased
    // before the writing began, so the information block (bytes 428 to 1080) is cut and the
    // unit comes back without a readable revision. It is offered the upgrade, which succeeds.
    void unit_vanishes_mid_download() {
        make_unit(ImageGen::firmware_image(firmware(3, "C1")), otp_of_type(3));
        vunit({"fault", "vanish", "--after-bytes", "600"});
        start_program();
        QCOMPARE(next_connected_revision(), QString("C1"));
        follow({reached_B2});
        click_install();
        const int failed = app->wait_for_log("Exit with 74 from", step_ms, position);
        QVERIFY2(failed >= 0, qPrintable(log_tail("the download did not fail")));
        QVERIFY(app->log().at(failed).contains(download_started));
        position = failed + 1;
        follow({"SM_A: /sig_FwDownloaded", reached_B1});

        QCOMPARE(next_connected_revision(), QString()); // the unknown firmware version
        follow({"SM_B: /sig_UpgradePossible", "SM_B: /sig_DifferingRevision", reached_B2});
        QByteArray half_written = program_image().left(600);
        half_written.append(2048 - 600, char(0xFF));
        QCOMPARE(bench.dump_flash(2048), half_written);

        upgrade_and_verify();
        QCOMPARE(count_starts(download_started), 2);
    }
};

QTEST_GUILESS_MAIN(TestVunitAppE2e)
#include "test_vunit_app_e2e.moc"
