// The main window on screens of every dpi and scale factor, as openbox frames it under Xvfb:
// window and frame lie on the screen's work area, in the design's proportions, as large as
// fits. The log window opens on the screen too, beside the main window where there is room.
// Each row leaves window-fit-<row>.png and window-fit-<row>-log.png.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const int wait_ms = 60000;
const QString main_title = "Velanto Firmware Upgrade Tool";
const QString log_title = "Velanto Firmware Upgrade Tool: log";

QString text_of(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window's frame and client area once they have stopped changing: the program places a
// window again when the window manager has framed it.
AppUnderTest::Framed settled(AppUnderTest& app, const QString& title) {
    AppUnderTest::Framed last = app.framed_window(title);
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const AppUnderTest::Framed now = app.framed_window(title);
        if (now.frame == last.frame && now.client == last.client && i >= 5) {
            break;
        }
        last = now;
    }
    return last;
}

QString screenshot_path(const QString& suffix = QString()) {
    return QStringLiteral(SCREENSHOT_DIR) + "/window-fit-" + QTest::currentDataTag() + suffix +
           ".png";
}

} // namespace

class TestE2eWindowFit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() {
        app_.reset();
        tmp_.reset();
    }
    void main_window_lies_on_the_screen_data();
    void main_window_lies_on_the_screen();
    void log_window_opens_on_the_screen_data() { main_window_lies_on_the_screen_data(); }
    void log_window_opens_on_the_screen();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<AppUnderTest> app_;
    QRect work_;
    AppUnderTest::Framed main_;
};

void TestE2eWindowFit::main_window_lies_on_the_screen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("x_resources");
    QTest::addColumn<QString>("variable"); // NAME=VALUE for the program, or empty
    // The window's size where the screen has room for it; invalid where it must shrink.
    QTest::addColumn<QSize>("full_size");

    QTest::newRow("96-dpi") << "1366x768x24" << 96 << ""
                            << "" << QSize(665, 517);
    QTest::newRow("144-dpi") << "1366x768x24" << 144 << ""
                             << "" << QSize();
    QTest::newRow("192-dpi") << "1366x768x24" << 192 << ""
                             << "" << QSize();
    QTest::newRow("xft-dpi-144") << "1366x768x24" << 96 << "Xft.dpi: 144"
                                 << "" << QSize();
    QTest::newRow("qt-scale-factor-2") << "1366x768x24" << 96 << ""
                                       << "QT_SCALE_FACTOR=2" << QSize();
    QTest::newRow("auto-scale-factor-xft-192") << "1366x768x24" << 96 << "Xft.dpi: 192"
                                               << "QT_AUTO_SCREEN_SCALE_FACTOR=1" << QSize();
    QTest::newRow("2560x1440-192-dpi") << "2560x1440x24" << 192 << ""
                                       << "" << QSize(1330, 1034);
}

// The program in simulator mode with a unit offered, its main window settled.
void TestE2eWindowFit::init() {
    QFETCH(QString, screen);
    QFETCH(int, dpi);
    QFETCH(QString, x_resources);
    QFETCH(QString, variable);

    tmp_ = std::make_unique<QTemporaryDir>();
    const SimulatorRun simulator(tmp_->filePath("state"));
    QVERIFY(tmp_->isValid() && simulator.setup("upgrade"));
    QProcessEnvironment environment = simulator.program_environment();
    if (!variable.isEmpty()) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    DisplaySetup display;
    display.screen = screen;
    display.dpi = dpi;
    display.window_manager = true;
    display.x_resources = x_resources;
    app_ = std::make_unique<AppUnderTest>(display, QStringList{"-s"}, environment);
    QVERIFY(app_->started());
    QVERIFY(app_->wait_for_log("SM_B: entered B2", wait_ms) >= 0);
    work_ = app_->work_area();
    QVERIFY(!work_.isEmpty());
    main_ = settled(*app_, main_title);
    qInfo().noquote() << "work area" << text_of(work_) << "frame" << text_of(main_.frame)
                      << "window" << text_of(main_.client);
}

void TestE2eWindowFit::main_window_lies_on_the_screen() {
    QFETCH(QSize, full_size);
    QVERIFY(app_ && !main_.frame.isEmpty());
    QVERIFY(app_->screenshot_screen(screenshot_path()));

    QVERIFY2(main_.frame.contains(main_.client) && main_.frame != main_.client,
             qPrintable(text_of(main_.frame) + " around " + text_of(main_.client)));
    QVERIFY2(work_.contains(main_.frame), qPrintable(text_of(main_.frame)));
    QVERIFY2(qAbs(main_.client.width() * 517.0 / 665 - main_.client.height()) <= 1.5,
             qPrintable(text_of(main_.client)));
    if (full_size.isValid()) {
        // Xvfb keeps the screen's size in whole millimetres: its dpi is off by a little.
        QVERIFY2(qAbs(main_.client.width() - full_size.width()) <= full_size.width() / 300 + 1,
                 qPrintable(text_of(main_.client)));
    } else {
        // As large as fits: the frame takes the work area's height or its width.
        const int spare =
            std::min(work_.height() - main_.frame.height(), work_.width() - main_.frame.width());
        QVERIFY2(spare >= 0 && spare <= 2, qPrintable(text_of(main_.frame)));
    }
}

void TestE2eWindowFit::log_window_opens_on_the_screen() {
    QVERIFY(app_ && !main_.frame.isEmpty());
    QVERIFY(app_->press_key("ctrl+l"));
    const AppUnderTest::Framed log = settled(*app_, log_title);
    QVERIFY(app_->screenshot_screen(screenshot_path("-log")));
    qInfo().noquote() << "log frame" << text_of(log.frame);

    QVERIFY2(!log.frame.isEmpty() && work_.contains(log.frame), qPrintable(text_of(log.frame)));
    const bool room_beside = work_.right() - main_.frame.right() >= log.frame.width() ||
                             main_.frame.left() - work_.left() >= log.frame.width();
    if (room_beside) {
        QVERIFY2(!log.frame.intersects(main_.frame),
                 qPrintable(text_of(log.frame) + " over " + text_of(main_.frame)));
        QCOMPARE(log.frame.top(), main_.frame.top());
    }
    // The main window stays where it was.
    QCOMPARE(app_->framed_window(main_title).frame, main_.frame);
}

QTEST_MAIN(TestE2eWindowFit)
#include "test_e2e_window_fit.moc"
