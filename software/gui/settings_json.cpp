#include "settings.h"

#include <QJsonValue>

namespace Settings {

namespace {

QString type_name(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "undefined";
}

// A value that the file gives with another type than its key takes: the conversion's result
// stands, and the warning names the entry and the key so the file can be mended.
void report_wrong_value(const QString& where, const QString& key, const QJsonValue& value,
                        const char* expected) {
    qWarning().noquote() << QString("GUI settings: %1 key \"%2\" holds %3, expected %4")
                                .arg(where, key, type_name(value), expected);
}

// Whole numbers only: a fraction or another JSON type gives 0.
int to_int(const QJsonValue& value, const QString& where, const QString& key) {
    const int whole = value.toInt(0);
    if (!value.isDouble() || double(whole) != value.toDouble()) {
        report_wrong_value(where, key, value, "a whole number");
    }
    return whole;
}

// Only JSON true is true.
bool to_bool(const QJsonValue& value, const QString& where, const QString& key) {
    if (!value.isBool()) {
        report_wrong_value(where, key, value, "a boolean");
    }
    return value.toBool(false);
}

// Any value that is not a string gives an empty text.
QString to_text(const QJsonValue& value, const QString& where, const QString& key) {
    if (!value.isString()) {
        report_wrong_value(where, key, value, "a string");
    }
    return value.toString();
}

// Qt's named-colour syntax; anything else leaves the colour invalid.
QColor to_color(const QJsonValue& value, const QString& where, const QString& key) {
    QColor color;
    const QString name = value.toString();
    if (QColor::isValidColor(name)) {
        color.setNamedColor(name);
    } else if (value.isString()) {
        report_wrong_value(where, key, value, "a colour name");
    } else {
        report_wrong_value(where, key, value, "a string");
    }
    return color;
}

// A nested object such as "position"; anything else is reported and read as empty.
QJsonObject to_object(const QJsonValue& value, const QString& where, const QString& key) {
    if (!value.isObject()) {
        report_wrong_value(where, key, value, "an object");
    }
    return value.toObject();
}

} // namespace

LabelData LabelData_factory(QJsonObject object, const QString& where) {
    LabelData label;
    if (object.contains("id")) {
        label.id = to_text(object["id"], where, "id");
    }
    if (object.contains("position")) {
        const QJsonValue value = object["position"];
        const QJsonObject position = to_object(value, where, "position");
        if (position.contains("x")) {
            label.position.setX(to_int(position["x"], where, "position.x"));
        }
        if (position.contains("y")) {
            label.position.setY(to_int(position["y"], where, "position.y"));
        }
    }
    if (object.contains("size")) {
        label.size = to_int(object["size"], where, "size");
    }
    if (object.contains("font")) {
        label.font = to_text(object["font"], where, "font");
    }
    if (object.contains("create")) {
        label.create = to_bool(object["create"], where, "create");
    }
    if (object.contains("white")) {
        label.white = to_bool(object["white"], where, "white");
    }
    if (object.contains("text")) {
        label.text = to_text(object["text"], where, "text");
    }
    return label;
}

CircleData CircleData_factory(QJsonObject object, const QString& where) {
    // Every key is read; only a key that is there with another type is reported.
    const auto given = [&](const char* key) { return object.contains(key); };
    CircleData circle;
    if (given("name")) {
        circle.name = to_text(object["name"], where, "name");
    }
    const QJsonObject center =
        given("center") ? to_object(object["center"], where, "center") : QJsonObject();
    circle.center = QPoint(center.contains("x") ? to_int(center["x"], where, "center.x") : 0,
                           center.contains("y") ? to_int(center["y"], where, "center.y") : 0);
    circle.radius = given("radius") ? to_int(object["radius"], where, "radius") : 0;
    circle.pen_width = given("pen_width") ? to_int(object["pen_width"], where, "pen_width") : 0;
    if (given("color")) {
        circle.color = to_color(object["color"], where, "color");
    }
    return circle;
}

NoticeData NoticeData_factory(QJsonObject object, const QString& where) {
    // Like a circle: every key is read, only a key given with another type is reported.
    const auto given = [&](const char* key) { return object.contains(key); };
    NoticeData notice;
    const QJsonObject position =
        given("position") ? to_object(object["position"], where, "position") : QJsonObject();
    const auto whole = [&](const QJsonObject& from, const char* key, const QString& name) {
        return from.contains(key) ? to_int(from[key], where, name) : 0;
    };
    notice.box = QRect(whole(position, "x", "position.x"), whole(position, "y", "position.y"),
                       whole(object, "width", "width"), whole(object, "height", "height"));
    if (given("font")) {
        notice.font = to_text(object["font"], where, "font");
    }
    if (given("point_size")) {
        notice.point_size = to_int(object["point_size"], where, "point_size");
    }
    if (given("color")) {
        notice.color = to_color(object["color"], where, "color");
    }
    return notice;
}

} // namespace Settings
