/*
 * Grabs the main window as an image and compares chosen pixels with the background picture it is
 * painted on. The setup puts the fonts, a design scale of 1.0 and the settings in place before the
 * test makes its window from them. Both images are then 665 by 517, so one pair of coordinates
 * means the same spot in each. Where nothing lies over the background the two must agree; where
 * text or the ring is drawn they must differ in a set way.
 */
#include "delivered_settings.h"
#include "design_scale.h"
#include "fonts.h"
#include "main_window.h"

#include <QImage>
#include <QLabel>
#include <QtTest>
#include <memory>

namespace {

int brightness(QRgb pixel) {
    return qGray(pixel);
}

// The darkest pixel of a rectangle of the image.
int darkest(const QImage& image, const QRect& area) {
    // Starts at the lightest value, so an empty rectangle gives 255 and cannot pass for dark text.
    int result = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            result = std::min(result, brightness(image.pixel(x, y)));
        }
    }
    return result;
}

// Each channel is held to the tolerance by itself and alpha is ignored: with 3, (10,10,10) is near
// (13,7,10) but not (14,10,10).
bool near(QRgb a, QRgb b, int tolerance) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb pixel) {
    return QString("(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

class TestWindowPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { set_design_scale(0.0); }
    void background_status_text_and_ring_are_where_they_belong();

private:
    Settings::Settings settings;
};

void TestWindowPicture::initTestCase() {
    support::setup_fonts();
    set_design_scale(1.0);
    settings = delivered_settings(Device::SULV, "2.0");
}

void TestWindowPicture::background_status_text_and_ring_are_where_they_belong() {
    const QImage background(":resources/background.jpg");
    QCOMPARE(background.size(), QSize(665, 517));
    std::unique_ptr<MainWindow> window(MainWindow_factory(&settings, nullptr, false));
    const QImage picture = window->grab().toImage();
    QCOMPARE(picture.size(), QSize(665, 517));

    // The picture fills the window where nothing lies over it.
    for (const QPoint& p :
         {QPoint(15, 200), QPoint(650, 10), QPoint(600, 400), QPoint(330, 150), QPoint(640, 505)}) {
        QVERIFY2(near(picture.pixel(p), background.pixel(p), 3),
                 qPrintable(QString("at %1,%2: %3 instead of %4")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(describe(picture.pixel(p)), describe(background.pixel(p)))));
    }

    // The status text: black on the light strip along the bottom.
    const QRect status = window->statusLabel->geometry();
    QCOMPARE(status.topLeft(), QPoint(37, 475));
    QVERIFY(brightness(background.pixel(30, 490)) > 180);
    // The bare background has to be light here first, so that a pixel under 60 in the window can
    // only come from the text. The label's rectangle is clipped because pixels outside the image
    // cannot be read.
    QVERIFY(darkest(background, status.intersected(picture.rect())) > 150);
    QVERIFY(darkest(picture, status.intersected(picture.rect())) < 60);

    // The translucent red ring around the button, the button itself seen through it.
    const QPoint on_ring(298, 290 - 18);
    const QRgb ring = picture.pixel(on_ring);
    const QRgb below = background.pixel(on_ring);
    // Red must beat both the background's red and the ring's own green by over 40, so a merely
    // lighter grey fails.
    QVERIFY2(qRed(ring) > qRed(below) + 40 && qRed(ring) > qGreen(ring) + 40,
             qPrintable(describe(ring) + " over " + describe(below)));
    QVERIFY2(qRed(picture.pixel(298 + 18, 290)) > qGreen(picture.pixel(298 + 18, 290)) + 40,
             qPrintable(describe(picture.pixel(298 + 18, 290))));
    // Unchanged pixels at the centre and 24 above it, with red at 18, tell a ring from a filled
    // disc.
    QVERIFY(near(picture.pixel(298, 290), background.pixel(298, 290), 3));
    QVERIFY(near(picture.pixel(298, 290 - 24), background.pixel(298, 290 - 24), 3));

    // The instruction labels: light grey text on the dark area.
    QLabel* first_step = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text() == "1. Disconnect power cable") {
            first_step = label;
        }
    }
    // Stops the test here when no label has that exact text, before the pointer is used.
    QVERIFY(first_step);
    int brightest = 0;
    const QRect step = first_step->geometry();
    for (int y = step.top(); y <= step.bottom(); ++y) {
        for (int x = step.left(); x <= step.right(); ++x) {
            brightest = std::max(brightest, brightness(picture.pixel(x, y)));
        }
    }
    QVERIFY2(brightest > 150, qPrintable(QString::number(brightest)));
}

QTEST_MAIN(TestWindowPicture)
#include "test_window_picture.moc"
