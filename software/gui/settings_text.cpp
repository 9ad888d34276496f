/*
 * Renders labels, circles and the whole record as text for diagnostics. The stream operators print
 * what the QString conversions return, and the record's conversion joins those of its entries, so
 * each format is kept in one place.
 */
#include "settings.h"

namespace Settings {

LabelData::operator QString() const {
    // All fields in one substitution, so a placeholder inside a value stays as it is.
    return QString("Label '%1': (%2,%3) {%4%5%6} font='%7':%8: '%9'")
        .arg(id, QString::number(position.x()), QString::number(position.y()),
             white ? QString() : QString("not-white"), !white && !create ? QString(" ") : QString(),
             create ? QString() : QString("no-create"), font, QString::number(size), text);
}

CircleData::operator QString() const {
    // HexArgb puts alpha first. An invalid colour prints as #ff000000, just like opaque black.
    return QString("Circle '%1': (%2,%3), r=%4, w=%5, color=%6")
        .arg(name, QString::number(center.x()), QString::number(center.y()),
             QString::number(radius), QString::number(pen_width), color.name(QColor::HexArgb));
}

GUI::operator QString() const {
    QString text = "GUI settings:\n";
    if (!valid) {
        return text + "\tInvalid\n";
    }
    for (const CircleData& circle : circles) {
        text += "\t" + QString(circle) + "\n";
    }
    for (const LabelData& label : labels) {
        text += "\t" + QString(label) + "\n";
    }
    return text;
}

QDebug operator<<(QDebug debug, const LabelData& label) {
    // Restores the caller's quoting and spacing when the function returns.
    QDebugStateSaver saver(debug);
    debug.quote() << QString(label);
    return debug;
}

QDebug operator<<(QDebug debug, const CircleData& circle) {
    QDebugStateSaver saver(debug);
    debug.quote() << QString(circle);
    return debug;
}

QDebug operator<<(QDebug debug, const GUI& gui) {
    QDebugStateSaver saver(debug);
    // Quoting would escape the line breaks and tabs that lay out the record.
    debug.noquote() << QString(gui);
    return debug;
}

} // namespace Settings
