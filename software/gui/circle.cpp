#include "circle.h"

#include <QPainter>
#include <QPen>

Circle::Circle(Data data, QWidget* parent) : QWidget(parent, Qt::WindowFlags()), data_(data) {
    setup();
}

void Circle::setup() {
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(2 * data_.radius, 2 * data_.radius);
    move(data_.center.x() - data_.radius, data_.center.y() - data_.radius);
}

void Circle::setCenter(QPoint center) {
    data_.center = center;
    move(center.x() - data_.radius, center.y() - data_.radius);
}

void Circle::setData(const Data& data) {
    data_ = data;
    setup();
    update();
}

void Circle::paintEvent(QPaintEvent*) {
    // A settings entry without a usable colour marks nothing.
    if (!data_.color.isValid()) {
        return;
    }
    const int r = data_.radius;
    const int w = data_.pen_width;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // A pen this wide leaves no hole: the ring becomes a disc filling the widget.
    if (w >= 2 * r) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(data_.color);
        painter.drawEllipse(rect());
        return;
    }

    painter.setPen(
        QPen(QBrush(data_.color), qreal(w), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path, so pulling the path in by half the pen width
    // lets the ring reach the widget's edge.
    const int inner = r - w / 2;
    const int offset = r - inner;
    painter.drawEllipse(QRect(offset, offset, 2 * inner, 2 * inner));
}

void add_circles(const std::vector<Circle::Data>& circles, QWidget* parent) {
    for (const Circle::Data& data : circles) {
        (new Circle(data, parent))->show();
    }
}

void add_circles(const std::vector<Settings::CircleData>& circles, QWidget* parent) {
    std::vector<Circle::Data> data;
    for (const Settings::CircleData& circle : circles) {
        data.push_back({circle.center, circle.radius, circle.pen_width, circle.color});
    }
    add_circles(data, parent);
}
