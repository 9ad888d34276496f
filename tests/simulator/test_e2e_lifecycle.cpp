// The program's windows as a user meets them in simulator mode: the log window opens fully
// on the screen with its title, tells how to record the log, and closing the main window
// ends the program whatever the log window shows. The main window appears without loading an
// OpenGL driver, unless the user asks Qt for one.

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

    // gl_integration: the user's QT_XCB_GL_INTEGRATION; empty for none set.
    bool start(const QStringList& arguments, const QString& gl_integration = QString()) {
        tmp_ = std::make_unique<QTemporaryDir>();
        const QString state = tmp_->filePath("state");
        const SimulatorRun simulator(state);
        if (!tmp_->isValid() || !simulator.setup("upgrade")) {
            return false;
        }
        QProcessEnvironment environment = simulator.program_environment();
        environment.remove("QT_XCB_GL_INTEGRATION");
        if (!gl_integration.isEmpty()) {
            environment.insert("QT_XCB_GL_INTEGRATION", gl_integration);
        }
        app_ = std::make_unique<AppUnderTest>(arguments, environment);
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
        // Beside the main window where there is room; on this screen there is none on either
        // side, and above it the log covers least of it: less than a third of the log.
        const QRect main = rect_of(state.value("main_geometry"));
        const QRect under = log.intersected(main);
        QVERIFY2(under.width() * under.height() < log.width() * log.height() / 3,
                 qPrintable(QString("the log covers %1x%2 of the main window")
                                .arg(under.width())
                                .arg(under.height())));

        // The window manager gets the window's icon (xprop names its first size).
        QVERIFY2(QRegularExpression("^_NET_WM_ICON = \\s*Icon \\(\\d+ x \\d+\\)")
                     .match(app_->main_window_property("_NET_WM_ICON", 8))
                     .hasMatch(),
                 qPrintable(app_->main_window_property("_NET_WM_ICON", 8)));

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

    void the_window_shows_without_an_opengl_driver_unless_asked_data() {
        QTest::addColumn<QString>("gl_integration");
        QTest::addColumn<bool>("driver_loaded");
        QTest::newRow("nothing set") << QString() << false;
        QTest::newRow("the user asks for GLX") << QString("xcb_glx") << true;
    }

    void the_window_shows_without_an_opengl_driver_unless_asked() {
        QFETCH(QString, gl_integration);
        QFETCH(bool, driver_loaded);
        QVERIFY(start({"-s"}, gl_integration));
        QVERIFY(app_->press_key("ctrl+l")); // the log window too is shown
        bool log_visible = false;
        for (int tries = 0; tries < 100 && !log_visible; ++tries) {
            log_visible = app_->window_state().value("log_visible").toBool();
        }
        QVERIFY(log_visible);
        QFile maps(QString("/proc/%1/maps").arg(app_->pid()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // A GLX vendor library (libGLX_mesa, libGLX_nvidia) or a DRI driver (swrast_dri.so).
        const QRegularExpression driver(R"((libGLX_\w+|_dri)\.so)");
        const QString mapped = QString::fromLatin1(maps.readAll());
        QCOMPARE(driver.match(mapped).hasMatch(), driver_loaded);
        QCOMPARE(app_->finish(), AppUnderTest::exit_status_after_sigterm);
    }
};

QTEST_MAIN(TestE2eLifecycle)
#include "test_e2e_lifecycle.moc"
