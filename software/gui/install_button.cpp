#include "install_button.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

const QColor InstallButton::focus_ring_color(0x10, 0x3c, 0x8c);

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A style shades the face a little around its palette's colour (Fusion's gradient): the ring
// keeps a margin above 3:1.
constexpr double wanted_contrast = 3.5;

} // namespace

QColor InstallButton::focusRingColor() const {
    const QColor face = palette().color(QPalette::Button);
    if (contrast(focus_ring_color, face) >= wanted_contrast) {
        return focus_ring_color;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast(black, face) >= contrast(white, face) ? black : white;
}

InstallButton::InstallButton(QWidget* parent) : QPushButton(parent) {
    setFlat(false);
    setEnabled(true);
    setMinimumHeight(30);
    setObjectName("GUI_8");
    connect(
        this, &QPushButton::clicked, this, [] { qInfo() << "Install clicked"; },
        Qt::DirectConnection);
}

void InstallButton::keyPressEvent(QKeyEvent* event) {
    // A button outside a dialog takes only Space; Return and Enter are what many press.
    // A held key presses it once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) {
            animateClick();
        }
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void InstallButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    QPen pen(focusRingColor(), focus_ring_width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen of width w is centred on its line: the ring covers inset .. inset + w.
    const qreal middle = focus_ring_inset + focus_ring_width / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(middle, middle, -middle, -middle));
}
