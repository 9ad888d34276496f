// The notice line end to end in simulator mode: the real program on its own X server, one
// row per situation the window must explain. Each row is checked on screen (the widgets'
// state through the window probe) and leaves a screenshot beside the test.

#include "app_under_test.h"
#include "shown_window.h"
#include "simulator_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(ShownWindow)

namespace {

const int wait_ms = 60000;

// The unit's revision, which the status line says is the unit's.
QString revision_status(const QString& product, const QString& revision) {
    return shown_settings_text("status_devRev",
                               {product, settings_text("revision_onUnit", {revision})});
}

// "Notice: " and the text, as the log has it.
QString notice_line(const QString& text) {
    return "Notice: " + text;
}

} // namespace

class TestE2eNotices : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<AppUnderTest> app_;

    bool start(const QString& config, int return_delay_ms, bool fast = true) {
        tmp_ = std::make_unique<QTemporaryDir>();
        const SimulatorRun simulator(state_dir());
        if (!tmp_->isValid() || !simulator.setup(config)) {
            return false;
        }
        QProcessEnvironment env = simulator.program_environment(fast);
        env.insert("VELANTO_SIM_RETURN_DELAY_MS", QString::number(return_delay_ms));
        env.insert("VELANTO_SIM_CALL_LOG", call_log_path());
        app_ = std::make_unique<AppUnderTest>(QStringList{"-s"}, env);
        return app_->started();
    }

    QString state_dir() const { return tmp_->filePath("state"); }
    QString call_log_path() const { return tmp_->filePath("calls.log"); }
    // The simulator's calls so far, one line each: the verb and dfu-util's arguments.
    QStringList calls() const {
        QFile file(call_log_path());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    // One step of a row: "click" waits for the offered upgrade and clicks, "escape" waits
    // for the offered upgrade and presses Escape.
    bool act(const QString& step) {
        if (app_->wait_for_log("SM_B: entered B2", wait_ms) < 0) {
            return false;
        }
        if (step == "click") {
            return app_->click_install_button();
        }
        if (step == "escape") {
            return app_->press_key("Escape");
        }
        if (step == "written") {
            return app_->wait_for_log(notice_line(settings_text("notice_written")), wait_ms) >= 0;
        }
        if (step == "confirm-stop") {
            return app_->answer_stop_question(settings_text("stop_askStop"), wait_ms);
        }
        return false;
    }

private slots:
    void cleanup() {
        app_.reset();
        tmp_.reset();
    }

    void rows_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("return_delay_ms"); // the unit's time away after a download
        QTest::addColumn<ShownWindow>("shown");

        const QString upgraded = revision_status("Kal-40", "C2");
        const QString done = "Done. Disconnect USB cable.";

        // Nothing needs saying.
        QTest::newRow("offered") << "upgrade" << QStringList{} << 300
                                 << ShownWindow{"", revision_status("Kal-40", "C1"), true, false,
                                                ""};
        QTest::newRow("read-fails")
            << "otp-read-fails" << QStringList{} << 300
            << ShownWindow{settings_text("notice_readFailed"),
                           shown_settings_text("status_devNoAnswer"), false, false, ""};
        QTest::newRow("other-product")
            << "other-product" << QStringList{} << 300
            << ShownWindow{settings_text("notice_otherProduct", {"J9", "Kal-40"}),
                           shown_settings_text("status_devConn", {"J9"}), false, false, ""};
        QTest::newRow("blank-otp")
            << "blank-otp" << QStringList{} << 300
            << ShownWindow{settings_text("notice_blankOtp"),
                           shown_settings_text("status_devRevUnknown",
                                               {settings_text("status_productNone")}),
                           false, false, ""};
        QTest::newRow("verified") << "current" << QStringList{} << 300
                                  << ShownWindow{settings_text("notice_verified", {"C2"}), upgraded,
                                                 false, true, done};
        QTest::newRow("differs") << "differs" << QStringList{} << 300
                                 << ShownWindow{settings_text("notice_differs"), upgraded, true,
                                                false, ""};
        QTest::newRow("several-units")
            << "two-units" << QStringList{} << 300
            << ShownWindow{settings_text("notice_severalUnits"),
                           shown_settings_text("status_severalUnits"), false, false, ""};
        QTest::newRow("three-lines")
            << "three-lines" << QStringList{} << 300
            << ShownWindow{settings_text("notice_unitNotReady"),
                           shown_settings_text("status_devNotReady"), false, false, ""};
        QTest::newRow("unknown-serial")
            << "unknown-serial" << QStringList{} << 300
            << ShownWindow{settings_text("notice_unitNotReady"),
                           shown_settings_text("status_devNotReady"), false, false, ""};
        QTest::newRow("access-denied")
            << "access-denied" << QStringList{} << 300
            << ShownWindow{settings_text("notice_accessDenied"),
                           shown_settings_text("status_devNoAccess"), false, false, ""};
        // The unit stays attached and is read again: offered once more, the failure named.
        QTest::newRow("write-fails")
            << "download-fails" << QStringList{"click"} << 300
            << ShownWindow{settings_text("notice_writeFailed", {"74"}),
                           revision_status("Kal-40", "C1"), true, false, ""};
        // Away long enough to be seen: the unit runs its new firmware until the steps are
        // repeated.
        QTest::newRow("written") << "upgrade" << QStringList{"click"} << 20000
                                 << ShownWindow{settings_text("notice_written"),
                                                shown_settings_text("status_devRestarted"), false,
                                                false, ""};
        QTest::newRow("written-verified")
            << "upgrade" << QStringList{"click"} << 300
            << ShownWindow{settings_text("notice_verified", {"C2"}), upgraded, false, true, done};
        // The stop tells the result the window showed: this firmware was never verified. The
        // written unit is in the middle of its upgrade, so the stop is asked first.
        QTest::newRow("written-stopped")
            << "upgrade" << QStringList{"click", "written", "escape", "confirm-stop"} << 20000
            << ShownWindow{settings_text("notice_stoppedAfterWrite"),
                           shown_settings_text("status_devRestarted"), false, false, ""};
        QTest::newRow("stopped") << "upgrade" << QStringList{"escape"} << 300
                                 << ShownWindow{settings_text("notice_stopped"),
                                                revision_status("Kal-40", "C1"), false, false, ""};
    }

    void rows() {
        QFETCH(QString, config);
        QFETCH(QStringList, steps);
        QFETCH(int, return_delay_ms);
        QFETCH(ShownWindow, shown);

        QVERIFY(start(config, return_delay_ms));
        for (const QString& step : steps) {
            QVERIFY2(act(step), qPrintable(step));
        }
        if (!shown.notice.isEmpty()) {
            QVERIFY2(app_->wait_for_log(notice_line(shown.notice), wait_ms) >= 0,
                     qPrintable(app_->log().join('\n')));
        } else {
            // Settled: the unit has been read and the worker polls on.
            QVERIFY(app_->wait_for_log("SM_B: entered", wait_ms) >= 0);
        }
        const QString differs = wait_until_shown(*app_, shown, wait_ms);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));

        const QString shot =
            QDir(SCREENSHOT_DIR).filePath(QString("notice-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(app_->screenshot(shot));

        // Every notice that appeared is in the log, once; a row without one logs none.
        const QStringList notices = app_->log().filter(QRegularExpression("^Notice: "));
        if (shown.notice.isEmpty()) {
            QCOMPARE(notices, QStringList());
        } else {
            QCOMPARE(notices.count(notice_line(shown.notice)), 1);
        }
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // A second unit takes the place of the written one while that one is away: the window
    // says that the written unit was not verified and that another is attached, and the new
    // unit is read and judged as any unit before the upgrade is offered for it. The click
    // writes the new unit, the written one never again.
    void written_unit_replaced_before_its_return() {
        QVERIFY(start("upgrade", 600000));
        QVERIFY(act("click"));
        QVERIFY(act("written"));
        const int written_at = app_->log().size();
        const QStringList calls_before = calls();
        QCOMPARE(calls_before.filter(QRegularExpression("^download_FW ")).size(), 1);
        QVERIFY(SimulatorRun(state_dir()).setup("another-unit"));

        const QString replaced = settings_text("notice_writtenReplaced");
        QVERIFY2(app_->wait_for_log(notice_line(replaced), wait_ms, written_at) >= 0,
                 qPrintable(app_->log().join('\n')));
        const ShownWindow shown{replaced, revision_status("Kal-40", "C1"), true, false, ""};
        const QString differs = wait_until_shown(*app_, shown, wait_ms);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QVERIFY(app_->screenshot(QDir(SCREENSHOT_DIR).filePath("notice-written-replaced.png")));

        // Offered only after the new unit's product block and firmware were read and judged.
        const QStringList log = app_->log();
        const int judged = app_->wait_for_log("Device connected with:", wait_ms, written_at);
        const int offered = app_->wait_for_log("SM_B: entered B2", wait_ms, written_at);
        QVERIFY2(judged >= 0 && offered > judged, qPrintable(log.join('\n')));
        const QStringList since_swap = calls().mid(calls_before.size());
        const auto first = [&since_swap](const QString& verb) {
            return since_swap.indexOf(QRegularExpression(verb + " .*")); // the whole line
        };
        QVERIFY2(first("upload_OTP") >= 0 && first("upload_FW") > first("upload_OTP"),
                 qPrintable(since_swap.join('\n')));
        // Both reads addressed the new unit.
        QVERIFY2(since_swap.at(first("upload_OTP")).contains("-S 3377385B3233") &&
                     since_swap.at(first("upload_FW")).contains("-S 3377385B3233"),
                 qPrintable(since_swap.join('\n')));
        QCOMPARE(first("download_FW"), -1);

        QVERIFY(app_->click_install_button());
        QVERIFY(app_->wait_for_log(notice_line(settings_text("notice_written")), wait_ms,
                                   offered) >= 0);
        const QStringList all = calls();
        const QStringList downloads = all.filter(QRegularExpression("^download_FW "));
        QCOMPARE(downloads.size(), 2);
        QVERIFY2(downloads.last().contains("-S 3377385B3233"), qPrintable(downloads.last()));
        QVERIFY2(all.indexOf(downloads.last()) > calls_before.size() + first("upload_FW"),
                 qPrintable(all.join('\n')));
        QCOMPARE(app_->log().filter(notice_line(replaced)).size(), 1);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }

    // At the simulator's own pace (a download of about 12 s): the bar shows the phases and
    // percentages dfu-util prints, in their order, and ends on the verified unit.
    void progress_follows_the_transfer() {
        QVERIFY(start("upgrade", 300, false));
        QVERIFY(act("click"));
        QStringList seen; // the bar's texts, each change once
        QElapsedTimer timer;
        timer.start();
        const QString done = "Done. Disconnect USB cable.";
        while (!seen.contains(done) && timer.elapsed() < 120000) {
            const QJsonObject state = app_->window_state();
            const QString text = state.value("bar_text").toString();
            if (state.value("bar_visible").toBool() && (seen.isEmpty() || seen.last() != text)) {
                seen << text;
            }
            QThread::msleep(50);
        }
        QVERIFY2(seen.contains(done), qPrintable(seen.join(" | ")));

        // Phase by phase: erasing, writing, verifying, each rising; the timed texts only
        // before the first report of their transfer.
        const QRegularExpression report("^(Erasing|Writing|Verifying) (\\d+)%$");
        const QStringList order = {"Erasing", "Writing", "Verifying"};
        int phase = -1;
        int percent = -1;
        QStringList phases;
        for (const QString& text : seen) {
            const QRegularExpressionMatch match = report.match(text);
            if (!match.hasMatch()) {
                QVERIFY2(text == "Upgrading firmware" || text == "Uploading & verifying" ||
                             text == done,
                         qPrintable(text));
                continue;
            }
            const int now = order.indexOf(match.captured(1));
            QVERIFY2(now >= phase, qPrintable(seen.join(" | ")));
            if (now != phase) {
                phase = now;
                percent = -1;
                phases << match.captured(1);
            }
            QVERIFY2(match.captured(2).toInt() >= percent, qPrintable(seen.join(" | ")));
            percent = match.captured(2).toInt();
        }
        QCOMPARE(phases, order);
        // Real progress in between, not only the ends.
        QVERIFY2(seen.filter(QRegularExpression("^Writing ([1-9]|[1-9]\\d)%$")).size() >= 3,
                 qPrintable(seen.join(" | ")));
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_MAIN(TestE2eNotices)
#include "test_e2e_notices.moc"
