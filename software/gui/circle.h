#pragma once

#include "settings.h"

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <vector>

// A ring drawn over the parent at a point of the background image.
class Circle : public QWidget {
    Q_OBJECT

public:
    struct Data {
        QPoint center; // in the parent's coordinates
        int radius = 0;
        int pen_width = 0;
        QColor color;
    };

    Circle(Data data, QWidget* parent = nullptr);

    // Size 2·radius square, placed so that its middle lies on the centre.
    void setup();
    void setCenter(QPoint center);
    // New centre, radius, pen and colour: placed and sized anew, repainted.
    void setData(const Data& data);

    const Data& data() const { return data_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Data data_;
};

// One shown circle per entry, owned by parent.
void add_circles(const std::vector<Circle::Data>& circles, QWidget* parent);
void add_circles(const std::vector<Settings::CircleData>& circles, QWidget* parent);
