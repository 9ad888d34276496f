// The main window on screens of every dpi and scale factor, as openbox frames it under Xvfb:
// window and frame lie on the screen's work area, in the design's proportions, as large as
// fits. Each row leaves window-fit-<row>.png.

#include "app_under_test.h"
#include "simulator_run.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const int wait_ms = 60000;
const QString main_title = "Velanto Firmware Upgrade Tool";
const QString log_title = "Velanto Firmware Upgrade Tool: log";

QString text_of(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestE2eWindowFit : public QObject {
    Q_OBJECT

private slots:
    void frame_lies_on_the_screen_data();
    void frame_lies_on_the_screen();
};

void TestE2eWindowFit::frame_lies_on_the_screen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("x_resources");
    QTest::addColumn<QString>("variable"); // NAME=VALUE for the program, or empty
    // The window's size where the screen has room for it; empty where it must shrink.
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

void TestE2eWindowFit::frame_lies_on_the_screen() {
    QFETCH(QString, screen);
    QFETCH(int, dpi);
    QFETCH(QString, x_resources);
    QFETCH(QString, variable);
    QFETCH(QSize, full_size);

    QTemporaryDir tmp;
    const SimulatorRun simulator(tmp.filePath("state"));
    QVERIFY(tmp.isValid() && simulator.setup("upgrade"));
    QProcessEnvironment environment = simulator.program_environment();
    if (!variable.isEmpty()) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    DisplaySetup display;
    display.screen = screen;
    display.dpi = dpi;
    display.window_manager = true;
    display.x_resources = x_resources;
    AppUnderTest app(display, {"-s"}, environment);
    QVERIFY(app.started());
    QVERIFY(app.wait_for_log("SM_B: entered B2", wait_ms) >= 0);

    const QRect work = app.work_area();
    QVERIFY(!work.isEmpty());
    // The window is fitted again once its frame is known; it then stays where it is.
    AppUnderTest::Framed main = app.framed_window(main_title);
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const AppUnderTest::Framed again = app.framed_window(main_title);
        if (again.frame == main.frame && again.client == main.client && i >= 5) {
            break;
        }
        main = again;
    }
    const QString dir = QStringLiteral(SCREENSHOT_DIR) + "/window-fit-" + QTest::currentDataTag();
    QVERIFY(app.screenshot_screen(dir + ".png"));
    qInfo().noquote() << "work area" << text_of(work) << "frame" << text_of(main.frame) << "window"
                      << text_of(main.client);

    QVERIFY2(main.frame.contains(main.client) && main.frame != main.client,
             qPrintable(text_of(main.frame) + " around " + text_of(main.client)));
    QVERIFY2(work.contains(main.frame), qPrintable(text_of(main.frame)));
    QVERIFY2(qAbs(main.client.width() * 517.0 / 665 - main.client.height()) <= 1.5,
             qPrintable(text_of(main.client)));
    if (full_size.isValid()) {
        // Xvfb keeps the screen's size in whole millimetres: its dpi is off by a little.
        QVERIFY2(qAbs(main.client.width() - full_size.width()) <= full_size.width() / 300 + 1,
                 qPrintable(text_of(main.client)));
    } else {
        // As large as fits: the frame takes the work area's height or its width.
        const int spare =
            std::min(work.height() - main.frame.height(), work.width() - main.frame.width());
        QVERIFY2(spare >= 0 && spare <= 2, qPrintable(text_of(main.frame)));
    }
}

QTEST_MAIN(TestE2eWindowFit)
#include "test_e2e_window_fit.moc"
