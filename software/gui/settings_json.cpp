#include "settings.h"

#include <QJsonValue>

namespace Settings {

namespace {

// Whole numbers only: a fraction or another JSON type gives 0.
int to_int(const QJsonValue& value) {
    return value.toInt(0);
}

// Only JSON true is true.
bool to_bool(const QJsonValue& value) {
    return value.toBool(false);
}

// Any value that is not a string gives an empty text.
QString to_text(const QJsonValue& value) {
    return value.toString();
}

// Qt's named-colour syntax; anything else leaves the colour invalid.
QColor to_color(const QJsonValue& value) {
    QColor color;
    const QString name = value.toString();
    if (QColor::isValidColor(name)) {
        color.setNamedColor(name);
    }
    return color;
}

} // namespace

LabelData LabelData_factory(QJsonObject object) {
    LabelData label;
    if (object.contains("id")) {
        label.id = to_text(object["id"]);
    }
    if (object.contains("position") && object["position"].isObject()) {
        const QJsonObject position = object["position"].toObject();
        if (position.contains("x")) {
            label.position.setX(to_int(position["x"]));
        }
        if (position.contains("y")) {
            label.position.setY(to_int(position["y"]));
        }
    }
    if (object.contains("size")) {
        label.size = to_int(object["size"]);
    }
    if (object.contains("font")) {
        label.font = to_text(object["font"]);
    }
    if (object.contains("create")) {
        label.create = to_bool(object["create"]);
    }
    if (object.contains("white")) {
        label.white = to_bool(object["white"]);
    }
    if (object.contains("text")) {
        label.text = to_text(object["text"]);
    }
    return label;
}

CircleData CircleData_factory(QJsonObject object) {
    CircleData circle;
    circle.name = to_text(object["name"]);
    const QJsonObject center = object["center"].toObject();
    circle.center = QPoint(to_int(center["x"]), to_int(center["y"]));
    circle.radius = to_int(object["radius"]);
    circle.pen_width = to_int(object["pen_width"]);
    circle.color = to_color(object["color"]);
    return circle;
}

} // namespace Settings
