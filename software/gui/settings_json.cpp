#include "settings.h"

#include <QJsonValue>
#include <array>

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
void report_wrong_value(const QString& where, const char* key, const QJsonValue& value,
                        const char* expected) {
    qWarning().noquote() << QString("GUI settings: %1 key \"%2\" holds %3, expected %4")
                                .arg(where, key, type_name(value), expected);
}

// Whole numbers only: a fraction or another JSON type gives 0.
int to_int(const QJsonValue& value, const QString& where, const char* key) {
    const int whole = value.toInt(0);
    if (!value.isDouble() || double(whole) != value.toDouble()) {
        report_wrong_value(where, key, value, "a whole number");
    }
    return whole;
}

// Only JSON true is true.
bool to_bool(const QJsonValue& value, const QString& where, const char* key) {
    if (!value.isBool()) {
        report_wrong_value(where, key, value, "a boolean");
    }
    return value.toBool(false);
}

// Any value that is not a string gives an empty text.
QString to_text(const QJsonValue& value, const QString& where, const char* key) {
    if (!value.isString()) {
        report_wrong_value(where, key, value, "a string");
    }
    return value.toString();
}

// Qt's named-colour syntax; anything else leaves the colour invalid.
QColor to_color(const QJsonValue& value, const QString& where, const char* key) {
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
QJsonObject to_object(const QJsonValue& value, const QString& where, const char* key) {
    if (!value.isObject()) {
        report_wrong_value(where, key, value, "an object");
    }
    return value.toObject();
}

// The values of the named keys, found in one pass over the object: a lookup per key made a
// key text and searched the object, which for the file's many labels was most of its parse.
// A key the object does not hold stays undefined.
template <size_t N>
std::array<QJsonValue, N> values_of(const QJsonObject& object,
                                    const std::array<QLatin1String, N>& keys) {
    std::array<QJsonValue, N> values;
    values.fill(QJsonValue(QJsonValue::Undefined)); // a default QJsonValue is null
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        for (size_t i = 0; i < N; ++i) {
            if (key == keys[i]) {
                values[i] = it.value();
                break;
            }
        }
    }
    return values;
}

} // namespace

LabelData LabelData_factory(QJsonObject object, const QString& where) {
    enum { id, position, size, font, create, white, text };
    const auto given =
        values_of<7>(object, {QLatin1String("id"), QLatin1String("position"), QLatin1String("size"),
                              QLatin1String("font"), QLatin1String("create"),
                              QLatin1String("white"), QLatin1String("text")});
    const auto there = [&](int key) { return !given[size_t(key)].isUndefined(); };
    LabelData label;
    if (there(id)) {
        label.id = to_text(given[id], where, "id");
    }
    if (there(position)) {
        const QJsonObject place = to_object(given[position], where, "position");
        const auto xy = values_of<2>(place, {QLatin1String("x"), QLatin1String("y")});
        if (!xy[0].isUndefined()) {
            label.position.setX(to_int(xy[0], where, "position.x"));
        }
        if (!xy[1].isUndefined()) {
            label.position.setY(to_int(xy[1], where, "position.y"));
        }
    }
    if (there(size)) {
        label.size = to_int(given[size], where, "size");
    }
    if (there(font)) {
        label.font = to_text(given[font], where, "font");
    }
    if (there(create)) {
        label.create = to_bool(given[create], where, "create");
    }
    if (there(white)) {
        label.white = to_bool(given[white], where, "white");
    }
    if (there(text)) {
        label.text = to_text(given[text], where, "text");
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
    const auto whole = [&](const QJsonObject& from, const char* key, const char* name) {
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
