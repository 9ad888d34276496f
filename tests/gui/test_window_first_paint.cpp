// The program makes its window with the texts laid out only at the first expose, the fonts not
// even set up before. What that window first puts on the screen must be the complete window:
// the same, pixel for pixel, as a window whose texts were laid out when it was made.
#include "delivered_settings.h"
#include "design_scale.h"
#include "fonts.h"
#include "main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QtTest>
#include <memory>

class TestWindowFirstPaint : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { set_design_scale(0.0); }
    void first_paint_is_the_complete_window_data();
    void first_paint_is_the_complete_window();
};

void TestWindowFirstPaint::first_paint_is_the_complete_window_data() {
    QTest::addColumn<double>("scale");
    // The first row runs as the program does: no font set up before the window is made.
    QTest::newRow("96 dpi, fonts not set up") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
    QTest::newRow("192 dpi") << 2.0;
}

void TestWindowFirstPaint::first_paint_is_the_complete_window() {
    QFETCH(double, scale);
    set_design_scale(scale);
    const Settings::Settings settings = delivered_settings(Device::SULV, "2.0");

    std::unique_ptr<MainWindow> deferred(
        MainWindow_factory(&settings, nullptr, false, MainWindow::TextLayout::at_first_expose));
    QVERIFY(!deferred->textsLaidOut());
    QVERIFY(deferred->statusLabel);
    QCOMPARE(deferred->statusLabel->text(), QString()); // nothing laid out yet
    QVERIFY(QTest::qWaitForWindowExposed(deferred.get()));
    QVERIFY(deferred->textsLaidOut());
    // The program's own fonts, set up by the window itself.
    QCOMPARE(QApplication::font().family(), support::load_velanto_fonts());
    // What the window has put on the screen: its backing store, from the first paint on.
    const QImage first_paint = QGuiApplication::primaryScreen()
                                   ->grabWindow(deferred->winId())
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);

    std::unique_ptr<MainWindow> at_once(MainWindow_factory(&settings, nullptr, false));
    QVERIFY(at_once->textsLaidOut());
    const QImage expected = at_once->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(first_paint.size(), expected.size());
    QCOMPARE(deferred->font(), at_once->font());
    const QList<QLabel*> labels = deferred->findChildren<QLabel*>();
    const QList<QLabel*> expected_labels = at_once->findChildren<QLabel*>();
    QCOMPARE(labels.size(), expected_labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels[i]->text(), expected_labels[i]->text());
        QCOMPARE(labels[i]->geometry(), expected_labels[i]->geometry());
        QCOMPARE(labels[i]->font(), expected_labels[i]->font());
    }
    QVERIFY(first_paint == expected);
}

QTEST_MAIN(TestWindowFirstPaint)
#include "test_window_first_paint.moc"
