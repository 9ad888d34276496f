#include "circle.h"

#include <QImage>
#include <QtTest>
#include <cmath>

Q_DECLARE_METATYPE(Circle::Data)

namespace {

// The circle drawn over a white parent, as an image of the circle's own area.
QImage drawn(const Circle::Data& data) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    parent.resize(400, 400);
    auto* circle = new Circle(data, &parent);
    return parent.grab(circle->geometry()).toImage();
}

bool is_white(QRgb pixel) {
    return pixel == qRgb(255, 255, 255);
}

// The pixels whose centres lie at a distance in [from, to) from the point (c, c): how many
// there are and how many the circle coloured.
struct Band {
    int pixels = 0;
    int coloured = 0;
};

Band band(const QImage& image, double c, double from, double to) {
    Band result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double distance = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (distance >= from && distance < to) {
                ++result.pixels;
                result.coloured += is_white(image.pixel(x, y)) ? 0 : 1;
            }
        }
    }
    return result;
}

} // namespace

class TestCircle : public QObject {
    Q_OBJECT

private slots:
    void geometry_centres_the_widget_on_the_point();
    void set_center_moves_it();
    void ring_of_the_delivered_marker();
    void thin_pen_reaches_the_edge();
    void invalid_colour_draws_nothing();
    void pen_of_the_diameter_draws_a_disc_data();
    void pen_of_the_diameter_draws_a_disc();
    void add_circles_makes_one_shown_child_per_entry();
};

void TestCircle::geometry_centres_the_widget_on_the_point() {
    QWidget parent;
    Circle circle({{298, 290}, 20, 5, QColor(0xff, 0x40, 0x40, 0x60)}, &parent);
    QCOMPARE(circle.geometry(), QRect(278, 270, 40, 40));
    QCOMPARE(circle.minimumSize(), QSize(40, 40));
    QCOMPARE(circle.maximumSize(), QSize(40, 40));
    QCOMPARE(circle.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(circle.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(circle.backgroundRole(), QPalette::Base);
    QVERIFY(!circle.autoFillBackground());
}

void TestCircle::set_center_moves_it() {
    QWidget parent;
    Circle circle({{50, 50}, 10, 2, Qt::red}, &parent);
    circle.setCenter({100, 30});
    QCOMPARE(circle.geometry(), QRect(90, 20, 20, 20));
    QCOMPARE(circle.data().center, QPoint(100, 30));
}

void TestCircle::ring_of_the_delivered_marker() {
    // Radius 20, pen 5: the path is the circle of radius 18 in (2, 2, 36, 36), so the stroke
    // covers distances 15.5 to 20.5 from the centre, clipped by the widget at 20.
    const QImage image = drawn({{100, 100}, 20, 5, Qt::red});
    QCOMPARE(image.size(), QSize(40, 40));
    const Band stroke = band(image, 20, 16.5, 19.5);
    QCOMPARE(stroke.coloured, stroke.pixels);
    QCOMPARE(band(image, 20, 0, 14.5).coloured, 0);
    QCOMPARE(band(image, 20, 21.5, 100).coloured, 0);
    QVERIFY(is_white(image.pixel(20, 20)));
    QVERIFY(is_white(image.pixel(20, 7)));          // inside the hole
    QCOMPARE(image.pixel(20, 2), qRgb(255, 0, 0));  // on the path, top
    QCOMPARE(image.pixel(37, 20), qRgb(255, 0, 0)); // on the path, right
    QCOMPARE(image.pixel(20, 0), qRgb(255, 0, 0));  // the stroke reaches the edge
    QVERIFY(is_white(image.pixel(0, 0)));           // a corner lies outside the ring
}

void TestCircle::thin_pen_reaches_the_edge() {
    // Pen 1: half of it truncates to 0, so the path is the widget's own inscribed circle.
    const QImage image = drawn({{100, 100}, 20, 1, Qt::blue});
    QVERIFY(!is_white(image.pixel(20, 0)));
    QVERIFY(is_white(image.pixel(20, 3)));
    QVERIFY(is_white(image.pixel(20, 20)));
}

void TestCircle::invalid_colour_draws_nothing() {
    const QImage image = drawn({{100, 100}, 20, 5, QColor()});
    const Band all = band(image, 20, 0, 100);
    QCOMPARE(all.pixels, 40 * 40);
    QCOMPARE(all.coloured, 0);
}

void TestCircle::pen_of_the_diameter_draws_a_disc_data() {
    QTest::addColumn<int>("pen_width");
    QTest::newRow("2 radius") << 40;
    QTest::newRow("wider") << 90;
}

void TestCircle::pen_of_the_diameter_draws_a_disc() {
    QFETCH(int, pen_width);
    const QImage image = drawn({{100, 100}, 20, pen_width, Qt::green});
    QCOMPARE(image.pixel(20, 20), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(20, 2), qRgb(0, 255, 0));
    QVERIFY(is_white(image.pixel(1, 1))); // a disc, not a square
    const Band disc = band(image, 20, 0, 19);
    QCOMPARE(disc.coloured, disc.pixels);
    QCOMPARE(band(image, 20, 21, 100).coloured, 0);
}

void TestCircle::add_circles_makes_one_shown_child_per_entry() {
    QWidget parent;
    parent.show();
    Settings::CircleData named;
    named.name = "Head-button";
    named.center = {298, 290};
    named.radius = 20;
    named.pen_width = 5;
    named.color = Qt::red;
    Settings::CircleData second = named;
    second.center = {10, 10};
    second.radius = 4;
    add_circles(std::vector<Settings::CircleData>{named, second}, &parent);
    add_circles(std::vector<Circle::Data>{{{50, 60}, 5, 1, Qt::blue}}, &parent);

    const QList<Circle*> circles = parent.findChildren<Circle*>();
    QCOMPARE(circles.size(), 3);
    QCOMPARE(circles[0]->geometry(), QRect(278, 270, 40, 40));
    QCOMPARE(circles[0]->data().pen_width, 5);
    QCOMPARE(circles[1]->geometry(), QRect(6, 6, 8, 8));
    QCOMPARE(circles[2]->geometry(), QRect(45, 55, 10, 10));
    for (Circle* circle : circles) {
        QVERIFY(circle->isVisible());
    }
}

QTEST_MAIN(TestCircle)
#include "test_circle.moc"
