/*
 * Draws the icon in layers on a 256-unit grid: the face with its glow, the bolt, then the arrow.
 * paint_icon sets up a scaled painter, and the helpers draw in grid units without knowing the real
 * size. They learn only whether the icon is small, which drops the rim and the arrow's outline.
 * The bolt is the same at each size.
 */
#include "icon_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace Icon {

namespace {

// A double on purpose: with an integer here, size / design_size would be 0 for each size below
// 256.
constexpr double design_size = 256;
// Below this size the rim and the arrow's outline blur into noise.
constexpr int small_size = 32;

const QColor amber(0xff, 0xb3, 0x1f);
const QColor amber_light(0xff, 0xe0, 0x8a);
const QColor arrow_green(0x5c, 0xd1, 0x6e);

void paint_face(QPainter& p, bool small) {
    const QRectF body(16, 16, 224, 224);
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    rim.setColorAt(0.0, QColor(0x8a, 0x8f, 0x97));
    rim.setColorAt(1.0, QColor(0x1c, 0x1d, 0x20));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawRoundedRect(body, 44, 44);

    // When small, the face covers the whole body and hides the rim painted before it. At 32 pixels
    // the rim of 8 units is exactly one pixel wide, the narrowest that is kept.
    const QRectF face = small ? body : body.adjusted(8, 8, -8, -8);
    QLinearGradient metal(face.topLeft(), face.bottomLeft());
    metal.setColorAt(0.0, QColor(0x46, 0x4a, 0x51));
    metal.setColorAt(1.0, QColor(0x1f, 0x21, 0x25));
    p.setBrush(metal);
    p.drawRoundedRect(face, 38, 38);

    // The flash's glow behind the bolt.
    QRadialGradient glow(QPointF(116, 124), 100);
    glow.setColorAt(0.0, QColor(0xff, 0xc8, 0x4a, 90));
    glow.setColorAt(1.0, QColor(0xff, 0xc8, 0x4a, 0));
    p.setBrush(glow);
    // Filling the face's own shape keeps the glow inside its rounded corners.
    p.drawRoundedRect(face, 38, 38);
}

void paint_bolt(QPainter& p) {
    QPainterPath bolt;
    bolt.moveTo(138, 40);
    bolt.lineTo(66, 140);
    bolt.lineTo(112, 140);
    bolt.lineTo(92, 216);
    bolt.lineTo(168, 108);
    bolt.lineTo(122, 108);
    bolt.closeSubpath();
    QLinearGradient fill(QPointF(80, 40), QPointF(150, 216));
    fill.setColorAt(0.0, amber_light);
    fill.setColorAt(1.0, amber);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(bolt);
}

// A downward arrow in the lower right corner: the new firmware going into the unit.
void paint_arrow(QPainter& p, bool small) {
    QPainterPath arrow;
    arrow.moveTo(180, 118);
    arrow.lineTo(212, 118);
    arrow.lineTo(212, 168);
    arrow.lineTo(234, 168);
    arrow.lineTo(196, 216);
    arrow.lineTo(158, 168);
    arrow.lineTo(180, 168);
    arrow.closeSubpath();
    if (small) {
        p.setPen(Qt::NoPen);
    } else {
        // The pen straddles the path, 4 units outwards and 4 inwards, so the green area is a
        // little smaller than in the version without outline.
        p.setPen(QPen(QColor(0x10, 0x11, 0x13), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setBrush(arrow_green);
    p.drawPath(arrow);
}

} // namespace

QImage paint_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and the margin and corners outside the body are never
    // painted, so they have to be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / design_size, size / design_size);
    const bool small = size < small_size;
    paint_face(p, small);
    paint_bolt(p);
    paint_arrow(p, small);
    p.end();
    return image;
}

} // namespace Icon
