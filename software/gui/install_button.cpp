#include "install_button.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPainter>

const QColor InstallButton::focus_ring_color(0x10, 0x3c, 0x8c);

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
    QPen pen(focus_ring_color, focus_ring_width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen of width w is centred on its line: the ring covers inset .. inset + w.
    const qreal middle = focus_ring_inset + focus_ring_width / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(middle, middle, -middle, -middle));
}
