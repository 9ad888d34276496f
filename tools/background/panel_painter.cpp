/*
 * Paints the flash unit's panel into a new image from back to front, with one QPainter handed from
 * step to step. paint_panel scales that painter once, so all coordinates in the steps are design
 * pixels whatever the factor. Pen, brush and font carry over from one step to the next, so a step
 * sets what it needs before it draws. Positions are fixed numbers matched by hand: moving
 * panel_rect moves the body and its shadow, but not the lettering, lamps, buttons, dial or screws.
 */
#include "panel_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace Background {

namespace {

constexpr double pi = 3.14159265358979323846;

// Where the settings file expects things; the labels are drawn by the application.
const QPointF model_button_centre(298, 290);
constexpr double button_radius = 15;
// The ground fills the rows above this one, and the strip the 47 rows from here to the bottom edge
// (517 - 470).
constexpr int strip_top = 470;

const QRectF panel_rect(258, 124, 384, 268);
const QRectF display_rect(430, 146, 188, 82);
const QPointF dial_centre(566, 310);

// Sizes are design pixels, rounded to whole numbers before the painter's scale enlarges them.
// Hinting is off so that letter shapes and widths are not snapped to the pixel grid and keep their
// proportions at each factor. An empty family falls back to a generic sans serif.
QFont lettering(const QString& family, double pixel_size, int weight, double spacing = 0) {
    QFont font(family.isEmpty() ? QStringLiteral("Sans Serif") : family);
    font.setPixelSize(int(std::lround(pixel_size)));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paint_ground(QPainter& p) {
    QLinearGradient ground(0, 0, 0, strip_top);
    ground.setColorAt(0.0, QColor(0x24, 0x26, 0x2b));
    ground.setColorAt(1.0, QColor(0x0f, 0x10, 0x13));
    p.fillRect(QRectF(0, 0, width, strip_top), ground);

    // A soft light falling onto the panel from above keeps the rest of the ground calm.
    QRadialGradient glow(QPointF(450, 250), 330);
    // With this centre and radius the glow ends at x = 120 on the left and has all but faded at
    // the top right corner, about 329.7 away from the centre, so both label areas stay dark.
    glow.setColorAt(0.0, QColor(0x4a, 0x55, 0x66, 70));
    glow.setColorAt(1.0, QColor(0x4a, 0x55, 0x66, 0));
    p.fillRect(QRectF(0, 0, width, strip_top), glow);
}

void paint_status_strip(QPainter& p) {
    const QRectF strip(0, strip_top, width, height - strip_top);
    QLinearGradient light(strip.topLeft(), strip.bottomLeft());
    light.setColorAt(0.0, QColor(0xe4, 0xe5, 0xe7));
    light.setColorAt(1.0, QColor(0xc9, 0xcb, 0xce));
    p.fillRect(strip, light);
    p.fillRect(QRectF(0, strip_top, width, 1), QColor(0xf7, 0xf7, 0xf8));
    // This dark line lies one row above the strip, on the ground already painted there, so the
    // strip has to be drawn after the ground.
    p.fillRect(QRectF(0, strip_top - 1, width, 1), QColor(0x05, 0x05, 0x06));
}

void paint_panel_body(QPainter& p) {
    // Shadow under the panel.
    for (int i = 8; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        // The eight shapes overlap, so the faint alpha of 14 adds up towards the middle to about
        // 36 % black and thins out at the edge. The shift of 6 pushes the shadow down: the largest
        // shape reaches 2 above the panel and 14 below it.
        p.drawRoundedRect(panel_rect.adjusted(-i, -i + 6, i, i + 6), 20 + i, 20 + i);
    }
    // Bevelled rim, then the brushed face.
    QLinearGradient rim(panel_rect.topLeft(), panel_rect.bottomLeft());
    rim.setColorAt(0.0, QColor(0x8a, 0x8f, 0x97));
    rim.setColorAt(0.5, QColor(0x4a, 0x4e, 0x55));
    rim.setColorAt(1.0, QColor(0x1c, 0x1d, 0x20));
    p.setBrush(rim);
    // The shadow loop left the pen at NoPen, which the rim and the face rely on to have no
    // outline.
    p.drawRoundedRect(panel_rect, 20, 20);

    // The face is inset by 3 and its corner radius is 3 smaller than the rim's, so the visible rim
    // keeps the same width around the corners.
    const QRectF face = panel_rect.adjusted(3, 3, -3, -3);
    QLinearGradient metal(face.topLeft(), face.bottomLeft());
    metal.setColorAt(0.0, QColor(0x46, 0x4a, 0x51));
    metal.setColorAt(0.45, QColor(0x34, 0x37, 0x3d));
    metal.setColorAt(1.0, QColor(0x26, 0x28, 0x2d));
    p.setBrush(metal);
    p.drawRoundedRect(face, 17, 17);

    // Fine horizontal brushing.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(face, 17, 17);
    // The brushing lines run the full width of the face, so without this clip they would stick out
    // past its rounded corners.
    p.setClipPath(clip);
    for (int y = int(face.top()); y < face.bottom(); y += 2) {
        const int shade = ((y * 37) % 11) - 5;
        p.setPen(QColor(255, 255, 255, shade > 0 ? 4 + shade : 2));
        // The half pixel puts the line on the centre of its row; on a whole coordinate
        // antialiasing would smear it over two rows at factor 1.
        p.drawLine(QPointF(face.left(), y + 0.5), QPointF(face.right(), y + 0.5));
    }
    // Lifts the clip, which would otherwise cut off everything painted later outside the face.
    p.restore();
}

void paint_brand(QPainter& p, const QString& family) {
    p.setPen(QColor(0xd8, 0xdb, 0xe0));
    p.setFont(lettering(family, 22, QFont::Bold, 4));
    // The point is the left end of the text's baseline, not its top corner.
    p.drawText(QPointF(282, 166), QStringLiteral("VELANTO"));
    p.setPen(QColor(0x8c, 0x92, 0x9b));
    p.setFont(lettering(family, 10, QFont::Normal, 2.2));
    p.drawText(QPointF(283, 184), QStringLiteral("STUDIO FLASH"));

    // Accent line under the lettering.
    QLinearGradient accent(282, 0, 410, 0);
    accent.setColorAt(0.0, QColor(0xe0, 0x4a, 0x3a));
    // Fades to the same red at alpha 0, so the line keeps its hue while it disappears.
    accent.setColorAt(1.0, QColor(0xe0, 0x4a, 0x3a, 0));
    p.fillRect(QRectF(282, 194, 128, 2), accent);
}

void paint_display(QPainter& p, const QString& family) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0a, 0x0b, 0x0d));
    p.drawRoundedRect(display_rect.adjusted(-4, -4, 4, 4), 9, 9);

    QLinearGradient glass(display_rect.topLeft(), display_rect.bottomLeft());
    glass.setColorAt(0.0, QColor(0x12, 0x2a, 0x30));
    glass.setColorAt(1.0, QColor(0x07, 0x15, 0x19));
    p.setBrush(glass);
    p.drawRoundedRect(display_rect, 6, 6);

    const QColor lit(0x7d, 0xe8, 0xf0);
    p.setPen(QColor(lit.red(), lit.green(), lit.blue(), 60));
    p.setFont(lettering(family, 44, QFont::Bold));
    // Ends at x = 558, 4 short of the "f-stop" and "ch 1" column at 562. With right alignment the
    // number stays next to its unit however wide the font is.
    const QRectF digits = display_rect.adjusted(12, 4, -60, -14);
    // Four faint copies, each one design pixel off, make the digits glow. They have to come before
    // the full-strength text, which covers their middle.
    for (const QPointF& halo : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        p.drawText(digits.translated(halo), Qt::AlignRight | Qt::AlignVCenter, "5.0");
    p.setPen(lit);
    p.drawText(digits, Qt::AlignRight | Qt::AlignVCenter, "5.0");

    p.setFont(lettering(family, 9, QFont::Bold, 1.2));
    p.setPen(QColor(lit.red(), lit.green(), lit.blue(), 200));
    p.drawText(QRectF(display_rect.right() - 56, display_rect.top() + 16, 48, 14), Qt::AlignLeft,
               "f-stop");
    p.setPen(QColor(lit.red(), lit.green(), lit.blue(), 120));
    p.drawText(QRectF(display_rect.right() - 56, display_rect.top() + 34, 48, 14), Qt::AlignLeft,
               "ch 1");
    p.drawText(QRectF(display_rect.left() + 12, display_rect.bottom() - 20, 120, 14), Qt::AlignLeft,
               "MODEL A  \u00b7  SYNC");

    // Glass reflection.
    QLinearGradient shine(display_rect.topLeft(), display_rect.bottomRight());
    shine.setColorAt(0.0, QColor(255, 255, 255, 28));
    // Beyond the halfway point of the diagonal the white stays fully transparent, so only the
    // upper left of the glass shines. It is painted after the text so that it lies over the digits
    // too.
    shine.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(display_rect, 6, 6);
}

void paint_led(QPainter& p, const QPointF& centre, const QColor& colour, const QString& name,
               const QString& family) {
    QRadialGradient halo(centre, 9);
    halo.setColorAt(0.0, QColor(colour.red(), colour.green(), colour.blue(), 120));
    halo.setColorAt(1.0, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 9, 9);
    // The highlight is set off towards the upper left, as on the button caps, the dial and the
    // screws, so that the light seems to come from one side.
    QRadialGradient lens(centre - QPointF(1, 1), 4);
    lens.setColorAt(0.0, colour.lighter(160));
    lens.setColorAt(1.0, colour);
    p.setBrush(lens);
    p.drawEllipse(centre, 3.2, 3.2);
    p.setPen(QColor(0x9a, 0xa0, 0xa8));
    p.setFont(lettering(family, 8, QFont::Bold, 1));
    p.drawText(centre + QPointF(9, 3), name);
}

void paint_button(QPainter& p, const QPointF& centre, const QString& name, const QString& family) {
    p.setPen(Qt::NoPen);
    // Recess in the panel.
    QRadialGradient recess(centre, button_radius + 5);
    // 0.75 of the recess radius of 20 is 15, the button's own radius: the recess is solid under
    // the button and fades over the 5 outside it. A different button_radius needs a new stop here.
    recess.setColorAt(0.75, QColor(0x10, 0x11, 0x13));
    recess.setColorAt(1.0, QColor(0x10, 0x11, 0x13, 0));
    p.setBrush(recess);
    p.drawEllipse(centre, button_radius + 5, button_radius + 5);

    QLinearGradient rim(centre - QPointF(0, button_radius), centre + QPointF(0, button_radius));
    rim.setColorAt(0.0, QColor(0x9c, 0xa1, 0xa8));
    rim.setColorAt(1.0, QColor(0x2a, 0x2c, 0x30));
    p.setBrush(rim);
    p.drawEllipse(centre, button_radius, button_radius);

    QRadialGradient cap(centre - QPointF(4, 5), button_radius * 1.6);
    cap.setColorAt(0.0, QColor(0x6e, 0x73, 0x7b));
    cap.setColorAt(0.6, QColor(0x3c, 0x3f, 0x45));
    cap.setColorAt(1.0, QColor(0x22, 0x24, 0x28));
    p.setBrush(cap);
    // The cap is 2 smaller than the rim drawn before it, which leaves the rim showing as a ring.
    p.drawEllipse(centre, button_radius - 2, button_radius - 2);

    p.setPen(QColor(0xb4, 0xb9, 0xc0));
    p.setFont(lettering(family, 9, QFont::Bold, 1.2));
    // The label box is 60 wide but the buttons stand 52 apart, so neighbouring boxes overlap by 8
    // and a name has to stay clearly shorter than its box.
    p.drawText(QRectF(centre.x() - 30, centre.y() + button_radius + 8, 60, 14), Qt::AlignHCenter,
               name);
}

void paint_dial(QPainter& p, const QString& family) {
    constexpr double radius = 42;
    // Scale around the dial: ticks from -135 to +135 degrees.
    for (int i = 0; i <= 20; ++i) {
        // Angles count from the right and grow clockwise, because y points down. i = 0 gives -225,
        // the lower left; i = 10 gives -90, straight up; i = 20 gives 45, the lower right. The
        // range in the comment above is measured from straight up.
        const double angle = (-225 + 13.5 * i) * pi / 180.0;
        const double inner = radius + 6, outer = radius + (i % 5 == 0 ? 14 : 10);
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Ticks 0 to 13 are lit. The 13 is repeated in the pointer's angle below, and the two have
        // to change together.
        p.setPen(QPen(i <= 13 ? QColor(0xe0, 0x6a, 0x4a) : QColor(0x6c, 0x71, 0x79),
                      i % 5 == 0 ? 2.0 : 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(dial_centre + direction * inner, dial_centre + direction * outer);
    }
    p.setPen(QColor(0x8c, 0x92, 0x9b));
    p.setFont(lettering(family, 8, QFont::Bold, 1));
    p.drawText(QRectF(dial_centre.x() - 62, dial_centre.y() + 44, 30, 12), Qt::AlignLeft, "MIN");
    p.drawText(QRectF(dial_centre.x() + 32, dial_centre.y() + 44, 30, 12), Qt::AlignRight, "MAX");

    p.setPen(Qt::NoPen);
    // The shadow sits 5 lower than the dial, so it shows 11 below the skirt but only 1 above it.
    QRadialGradient shadow(dial_centre + QPointF(0, 5), radius + 6);
    shadow.setColorAt(0.8, QColor(0, 0, 0, 150));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(dial_centre + QPointF(0, 5), radius + 6, radius + 6);

    // Knurled skirt, then the cap.
    QConicalGradient knurl(dial_centre, 90);
    // There are 49 stops for 48 steps, so the first and the last are both even and light, and the
    // colours meet without a seam where the circle closes.
    for (int i = 0; i <= 48; ++i)
        knurl.setColorAt(i / 48.0, i % 2 ? QColor(0x2a, 0x2c, 0x31) : QColor(0x55, 0x59, 0x60));
    p.setBrush(knurl);
    p.drawEllipse(dial_centre, radius, radius);

    QLinearGradient cap(dial_centre - QPointF(0, radius), dial_centre + QPointF(0, radius));
    cap.setColorAt(0.0, QColor(0x7a, 0x7f, 0x87));
    cap.setColorAt(1.0, QColor(0x2b, 0x2d, 0x32));
    p.setBrush(cap);
    // Each disc is smaller than the one before: 7 of the skirt stays visible around this one, and
    // 3 of this one around the top.
    p.drawEllipse(dial_centre, radius - 7, radius - 7);
    QRadialGradient top(dial_centre - QPointF(8, 10), radius);
    top.setColorAt(0.0, QColor(0x5c, 0x60, 0x68));
    top.setColorAt(1.0, QColor(0x30, 0x33, 0x38));
    p.setBrush(top);
    p.drawEllipse(dial_centre, radius - 10, radius - 10);

    // Pointer at the current setting.
    const double angle = (-225 + 13.5 * 13) * pi / 180.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    p.setPen(QPen(QColor(0xf2, 0xf2, 0xf2), 3, Qt::SolidLine, Qt::RoundCap));
    // The pointer runs from 14 to 28 out from the centre, inside the top disc's radius of 32.
    p.drawLine(dial_centre + direction * 14, dial_centre + direction * (radius - 14));
}

void paint_screws(QPainter& p) {
    // Each screw lies 14 in from both edges of its panel corner.
    for (const QPointF& at :
         {QPointF(272, 138), QPointF(628, 138), QPointF(272, 378), QPointF(628, 378)}) {
        QRadialGradient head(at - QPointF(1, 1), 5);
        head.setColorAt(0.0, QColor(0x9a, 0x9e, 0xa5));
        head.setColorAt(1.0, QColor(0x3a, 0x3d, 0x42));
        p.setPen(QPen(QColor(0x18, 0x19, 0x1b), 1));
        p.setBrush(head);
        p.drawEllipse(at, 4, 4);
        p.setPen(QPen(QColor(0x22, 0x23, 0x26), 1.2));
        p.drawLine(at + QPointF(-2.5, 2.5), at + QPointF(2.5, -2.5));
    }
}

} // namespace

QImage paint_panel(const QString& font_family, int factor) {
    // The pixels start out undefined. The ground and the status strip together cover the whole
    // picture, so leaving out either would leave garbage in it. A factor below 1 gives an image
    // that cannot be painted on.
    QImage picture(width * factor, height * factor, QImage::Format_RGB32);
    QPainter p(&picture);
    // Drawn in design pixels: every line, letter and gradient grows by the same factor.
    p.scale(factor, factor);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The order matters: the body covers the ground, and the fittings go on top of the body.
    paint_ground(p);
    paint_panel_body(p);
    paint_screws(p);
    paint_brand(p, font_family);
    paint_display(p, font_family);
    paint_led(p, QPointF(292, 222), QColor(0x3c, 0xd0, 0x6a), "READY", font_family);
    paint_led(p, QPointF(352, 222), QColor(0xe8, 0xa0, 0x30), "SLAVE", font_family);
    paint_button(p, model_button_centre, "MODEL", font_family);
    // The other buttons follow from the first in steps of 52, so moving model_button_centre moves
    // the whole row.
    paint_button(p, model_button_centre + QPointF(52, 0), "SET", font_family);
    paint_button(p, model_button_centre + QPointF(104, 0), "TEST", font_family);
    paint_button(p, model_button_centre + QPointF(156, 0), "MODE", font_family);
    paint_dial(p, font_family);
    paint_status_strip(p);
    // Ends painting before the image is handed out, so that no painter is still active on it.
    p.end();
    return picture;
}

} // namespace Background
