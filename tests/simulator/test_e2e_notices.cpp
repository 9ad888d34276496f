// The notice line end to end in simulator mode: the real program on its own X server, one
// row per situation the window must explain. Each row is checked on screen (the widgets'
// state through the window probe) and leaves a screenshot beside the test.

#include "app_under_test.h"
#include "shown_window.h"
#include "simulator_run.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(ShownWindow)

namespace {

const int wait_ms = 60000;

const QString no_device = "status_noDev";

QString revision_status(const QString& product, const QString& revision) {
    return shown_settings_text("status_devRev", {product, revision});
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

    bool start(const QString& config, int return_delay_ms) {
        tmp_ = std::make_unique<QTemporaryDir>();
        const QString state = tmp_->filePath("state");
        if (!tmp_->isValid() || !SimulatorRun(state).setup(config)) {
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELANTO_SIM_DIR", state);
        env.insert("VELANTO_SIM_IMAGES", SIMULATOR_IMAGES);
        env.insert("VELANTO_SIM_FAST", "1");
        env.insert("VELANTO_SIM_RETURN_DELAY_MS", QString::number(return_delay_ms));
        app_ = std::make_unique<AppUnderTest>(QStringList{"-s"}, env);
        return app_->started();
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
            << ShownWindow{settings_text("notice_readFailed"), shown_settings_text(no_device),
                           false, false, ""};
        QTest::newRow("other-product")
            << "other-product" << QStringList{} << 300
            << ShownWindow{settings_text("notice_otherProduct", {"J9", "Kal-40"}),
                           shown_settings_text("status_devConn", {"J9"}), false, false, ""};
        QTest::newRow("blank-otp")
            << "blank-otp" << QStringList{} << 300
            << ShownWindow{settings_text("notice_blankOtp"),
                           shown_settings_text("status_devRevUnknown", {"N/A"}), false, false, ""};
        QTest::newRow("verified") << "current" << QStringList{} << 300
                                  << ShownWindow{settings_text("notice_verified", {"C2"}), upgraded,
                                                 false, true, done};
        QTest::newRow("differs") << "differs" << QStringList{} << 300
                                 << ShownWindow{settings_text("notice_differs"), upgraded, true,
                                                false, ""};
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
        QCOMPARE(app_->finish(), 0);
    }
};

QTEST_MAIN(TestE2eNotices)
#include "test_e2e_notices.moc"
