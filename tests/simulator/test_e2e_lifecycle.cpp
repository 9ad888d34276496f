// The program's windows as a user meets them in simulator mode: the log window opens fully
// on the screen with its title, tells how to record the log, and closing the main window
// ends the program whatever the log window shows.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QJsonArray>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const int wait_ms = 60000;
// The harness's display.
const QRect screen(0, 0, 1280, 1024);

QRect rect_of(const QJsonValue& value) {
    const QJsonArray r = value.toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

} // namespace

class TestE2eLifecycle : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<AppUnderTest> app_;

    bool start(const QStringList& arguments) {
        tmp_ = std::make_unique<QTemporaryDir>();
        const QString state = tmp_->filePath("state");
        const SimulatorRun simulator(state);
        if (!tmp_->isValid() || !simulator.setup("upgrade")) {
            return false;
        }
        app_ = std::make_unique<AppUnderTest>(arguments, simulator.program_environment());
        return app_->started() && app_->wait_for_log("SM_B: entered B2", wait_ms) >= 0;
    }

private slots:
    void cleanup() {
        app_.reset();
        tmp_.reset();
    }

    void closing_the_main_window_with_the_log_shown_ends_the_program_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("without -l") << QStringList{"-s"} << false;
        QTest::newRow("with -l") << QStringList{"-s", "-l"} << true;
    }

    void closing_the_main_window_with_the_log_shown_ends_the_program() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, recorded);
        QVERIFY(start(arguments));
        QVERIFY(app_->press_key("ctrl+l"));

        QJsonObject state;
        for (int tries = 0; tries < 100 && !state.value("log_visible").toBool(); ++tries) {
            state = app_->window_state();
        }
        QVERIFY2(state.value("log_visible").toBool(), "the log window did not open");
        QCOMPARE(state.value("log_title").toString(),
                 QString("Velanto Firmware Upgrade Tool: log"));
        const QRect log = rect_of(state.value("log_geometry"));
        QVERIFY2(screen.contains(log), qPrintable(QString("log window at %1,%2 %3x%4")
                                                      .arg(log.x())
                                                      .arg(log.y())
                                                      .arg(log.width())
                                                      .arg(log.height())));
        const QString first_line = state.value("log_text").toString();
        const QString note = "The log is recorded only when the tool is started with the option -l "
                             "(velanto-upgrade -l).";
        if (recorded) {
            QVERIFY2(first_line != note && !first_line.isEmpty(), qPrintable(first_line));
        } else {
            QCOMPARE(first_line, note);
        }

        QVERIFY(app_->close_main_window());
        QCOMPARE(app_->wait_for_exit(wait_ms), 0);
        // Through the log window's handler the line carries its kind and context.
        QCOMPARE(app_->log().filter("app.exec() returns:  0").size(), 1);
    }
};

QTEST_MAIN(TestE2eLifecycle)
#include "test_e2e_lifecycle.moc"
