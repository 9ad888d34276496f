#pragma once

#include "product.h"

#include <QColor>
#include <QDebug>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

// The GUI settings file: the texts, places and styles of the main window's labels and the
// circle markers over its background, read from a JSON file in the resources.
namespace Settings {

// One label entry of the settings file.
struct LabelData {
    QString id;
    QPoint position{-1, -1}; // design pixels; placed only when both are greater than 0
    int size = -1;           // font size request; only values greater than 0 count
    QString font;            // font family; empty keeps the inherited font
    QString text;            // plain or rich text, may hold %1/%2
    bool create = true;      // false: the entry is only a text source
    bool white = true;       // light grey text, else black

    // "Label '<id>': (x,y) {flags} font='<font>':<size>: '<text>'", for diagnostics.
    operator QString() const;
};

// One circle marker entry of the settings file.
struct CircleData {
    QString name;
    QPoint center{0, 0};
    int radius = 0;
    int pen_width = 0;
    QColor color; // invalid unless the file names a colour

    // "Circle '<name>': (x,y), r=<radius>, w=<pen_width>, color=#aarrggbb", for diagnostics.
    operator QString() const;
};

// Where and how the notice line is shown: its texts are the "notice_*" label entries,
// word-wrapped inside this box.
struct NoticeData {
    QRect box;           // design pixels; no notice label is made while it is empty
    QString font;        // font family; empty keeps the inherited font
    int point_size = -1; // only values greater than 0 count
    QColor color;        // invalid: the label's default colour
};

// The parsed settings file.
struct GUI {
    bool valid = false; // true once built from a text that parsed into a JSON object
    // Why the text gave no record: Qt's parse error and its offset, or a top level that is
    // not an object; empty when it parsed.
    QString parse_error;
    std::vector<CircleData> circles;
    std::vector<LabelData> labels;
    NoticeData notice; // the top-level "notice" object

    GUI() = default;
    // Builds the record from JSON text; a text that does not parse gives no entries and a
    // parse_error. Values of the wrong type are logged with their key.
    explicit GUI(QString text);

    // The first label with exactly this id, or null after logging a warning.
    const LabelData* label(const QString& id) const;
    // That label's text, or an empty text when there is none.
    QString text(const QString& id) const;
    // The same for a text the file may leave out: no warning when it does.
    QString optional_text(const QString& id) const;

    operator QString() const;
};

// What the user interface shares: filled once at start-up, read afterwards.
struct Settings {
    GUI gui;
    Device::Type desired_type = Device::invalid;
    QString desired_revision;
};

// `where` names the entry in the warnings about values of the wrong type.
LabelData LabelData_factory(QJsonObject object, const QString& where = "label");
CircleData CircleData_factory(QJsonObject object, const QString& where = "circle");
NoticeData NoticeData_factory(QJsonObject object, const QString& where = "notice");

// The text of the named settings file; lets the reader's "Couldn't open file: %1" pass.
QString load_settings_file(QString name);
// Throws, like the file reader, "Couldn't parse file: %1: %2" with the name and the parse
// error when the text is not a JSON object.
GUI make_GUI(QString name);

QDebug operator<<(QDebug debug, const LabelData& label);   // quoted
QDebug operator<<(QDebug debug, const CircleData& circle); // quoted
QDebug operator<<(QDebug debug, const GUI& gui);           // without quotes

} // namespace Settings
