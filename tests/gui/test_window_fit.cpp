#include "window_fit.h"

#include <QtTest>

Q_DECLARE_METATYPE(QMargins)

// Where the main window goes on a screen: the factor that fits it with the window
// manager's frame, its size and the frame's place. Frames as openbox draws them under Xvfb.
class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void fits_the_available_area_data();
    void fits_the_available_area();
};

void TestWindowFit::fits_the_available_area_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("frame_top_left");

    const QRect laptop(0, 0, 1366, 768);
    // Room enough: the design size, centred and 50 pixels down.
    QTest::newRow("1366x768 at 96 dpi") << laptop << laptop << 96 << QMargins(1, 20, 1, 1) << 1.0
                                        << QSize(665, 517) << QPoint(351, 176);
    QTest::newRow("1280x1024 at 96 dpi")
        << QRect(0, 0, 1280, 1024) << QRect(0, 0, 1280, 1024) << 96 << QMargins(1, 20, 1, 1) << 1.0
        << QSize(665, 517) << QPoint(308, 304);
    QTest::newRow("2560x1440 at 192 dpi")
        << QRect(0, 0, 2560, 1440) << QRect(0, 0, 2560, 1440) << 192 << QMargins(2, 40, 2, 2) << 2.0
        << QSize(1330, 1034) << QPoint(615, 303);
    // Too high with its frame: as high as the screen less the frame, moved up onto it.
    QTest::newRow("1366x768 at 144 dpi") << laptop << laptop << 144 << QMargins(1, 26, 1, 1)
                                         << 741.0 / 517 << QSize(953, 741) << QPoint(207, 0);
    QTest::newRow("1366x768 at 192 dpi") << laptop << laptop << 192 << QMargins(1, 32, 1, 1)
                                         << 735.0 / 517 << QSize(945, 735) << QPoint(211, 0);
    // A panel along the top takes its height from the available area.
    QTest::newRow("1366x768 at 144 dpi under a panel")
        << laptop << QRect(0, 30, 1366, 738) << 144 << QMargins(1, 26, 1, 1) << 711.0 / 517
        << QSize(914, 711) << QPoint(226, 30);
    // QT_SCALE_FACTOR=2: the screen and the frame in Qt's device-independent pixels.
    QTest::newRow("1366x768 at QT_SCALE_FACTOR 2")
        << QRect(0, 0, 683, 384) << QRect(0, 0, 683, 384) << 96 << QMargins(1, 10, 1, 1)
        << 373.0 / 517 << QSize(479, 373) << QPoint(101, 0);
    // Too narrow before too low.
    QTest::newRow("800x1280 portrait at 144 dpi")
        << QRect(0, 0, 800, 1280) << QRect(0, 0, 800, 1280) << 144 << QMargins(4, 24, 4, 4)
        << 792.0 / 665 << QSize(792, 615) << QPoint(0, 392);
    // A screen smaller than a quarter of the design gets the quarter, at its top-left.
    QTest::newRow("100x100") << QRect(0, 0, 100, 100) << QRect(0, 0, 100, 100) << 96
                             << QMargins(1, 20, 1, 1) << smallest_design_scale << QSize(166, 129)
                             << QPoint(0, 0);
}

void TestWindowFit::fits_the_available_area() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(int, dpi);
    QFETCH(QMargins, frame);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    QFETCH(QPoint, frame_top_left);

    const WindowFit fit = fit_main_window(dpi / 96.0, screen, available, frame);
    QVERIFY2(qAbs(fit.scale - scale) < 1e-9, qPrintable(QString::number(fit.scale, 'g', 12)));
    QCOMPARE(fit.size, size);
    QCOMPARE(fit.frame_top_left, frame_top_left);
    // The design proportions, to the pixel the truncation costs.
    QVERIFY(qAbs(fit.size.width() * 517.0 / 665 - fit.size.height()) <= 1.0);
    const QRect framed(fit.frame_top_left, fit.size.grownBy(frame));
    if (fit.scale > smallest_design_scale) {
        QVERIFY2(available.contains(framed), qPrintable(QString("%1,%2 %3x%4")
                                                            .arg(framed.x())
                                                            .arg(framed.y())
                                                            .arg(framed.width())
                                                            .arg(framed.height())));
    }
}

QTEST_APPLESS_MAIN(TestWindowFit)
#include "test_window_fit.moc"
