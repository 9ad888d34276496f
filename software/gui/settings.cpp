/*
 * Turns JSON text into the GUI record and lays a translation's texts over it. The GUI constructor
 * reports failure only through its fields; make_GUI turns a recorded parse_error into a thrown
 * QString. A wrong element inside the lists is logged and read as empty, while a base text that is
 * not a JSON object stops the load. For a language other than "en" the base record is built first
 * and its label texts are then replaced by id, so a translation that cannot be loaded leaves the
 * base texts standing.
 */
#include "settings.h"

#include "support_misc.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Settings {

namespace {

// The top-level member `key` as an array; another type is reported and read as empty.
QJsonArray member_array(const QJsonObject& top, const char* key) {
    const QJsonValue value = top[key];
    // A missing key reads as undefined and passes silently; an explicit null is reported.
    if (!value.isArray() && !value.isUndefined()) {
        qWarning().noquote()
            << QString("GUI settings: top-level key \"%1\" is not an array").arg(key);
    }
    return value.toArray();
}

// An array element as an object; another type is reported and read as an empty object.
QJsonObject element_object(const QJsonValue& element, const QString& where) {
    if (!element.isObject()) {
        qWarning().noquote() << QString("GUI settings: %1 is not an object").arg(where);
    }
    return element.toObject();
}

} // namespace

GUI::GUI(QString text) {
    // Qt's parser keeps raw line breaks inside strings, which the delivered file relies on.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        parse_error = QString("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return;
    }
    // A top-level array such as [1] parses without an error, so it needs its own check.
    if (!document.isObject()) {
        parse_error = "the top level is not an object";
        return;
    }
    const QJsonObject top = document.object();
    const QJsonArray circle_elements = member_array(top, "circles");
    for (int i = 0; i < circle_elements.size(); ++i) {
        const QString where = QString("circles[%1]").arg(i);
        // A wrong element still adds an entry with default values, so entry i matches circles[i]
        // in the file.
        circles.push_back(CircleData_factory(element_object(circle_elements[i], where), where));
    }
    const QJsonArray label_elements = member_array(top, "labels");
    for (int i = 0; i < label_elements.size(); ++i) {
        // Without QString::arg, which parses its pattern: there are many labels.
        const QString where = QLatin1String("labels[") + QString::number(i) + QLatin1Char(']');
        labels.push_back(LabelData_factory(element_object(label_elements[i], where), where));
    }
    if (top.contains("notice")) {
        const QJsonValue value = top["notice"];
        if (!value.isObject()) {
            qWarning().noquote() << "GUI settings: top-level key \"notice\" is not an object";
        }
        notice = NoticeData_factory(value.toObject());
    }
    // Both early returns leave this false; wrong entries or a missing list do not.
    valid = true;
}

// The pointer leads into the labels vector: it dangles once that vector reallocates or the record
// is destroyed.
const LabelData* GUI::label(const QString& id) const {
    for (const LabelData& entry : labels) {
        if (entry.id == id) {
            return &entry;
        }
    }
    qWarning() << "No matching label with id" << id << "found";
    return nullptr;
}

QString GUI::text(const QString& id) const {
    const LabelData* entry = label(id);
    return entry ? entry->text : QString();
}

QString GUI::english_text(const QString& id) const {
    const LabelData* entry = label(id);
    return entry ? entry->english() : QString();
}

// Searches by itself because label() would log a warning. An absent id and an empty text look the
// same to the caller.
QString GUI::optional_text(const QString& id) const {
    for (const LabelData& entry : labels) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return QString();
}

QString load_settings_file(QString name) {
    return support_misc::load_text_file(support_misc::maybe_use_file_instead_of_resource(name));
}

GUI make_GUI(QString name) {
    GUI gui(load_settings_file(name));
    if (!gui.parse_error.isEmpty()) {
        // Thrown by value as a QString, so a handler for std::exception does not catch it.
        throw QString("Couldn't parse file: %1: %2").arg(name, gui.parse_error);
    }
    return gui;
}

bool apply_translation(GUI& gui, const QString& translation_text, const QString& where) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(translation_text.toUtf8(), &error);
    // After a failed parse the document is empty, so this gives undefined and is harmless before
    // the error check.
    const QJsonValue texts = document.object()["texts"];
    if (error.error != QJsonParseError::NoError || !texts.isObject()) {
        qWarning().noquote() << QString("GUI settings: %1 holds no \"texts\" object%2")
                                    .arg(where, error.error != QJsonParseError::NoError
                                                    ? ": " + error.errorString()
                                                    : QString());
        return false;
    }
    const QJsonObject translated = texts.toObject();
    for (auto it = translated.begin(); it != translated.end(); ++it) {
        bool known = false;
        // No break on a match: labels sharing an id are all translated, though label() finds only
        // the first.
        for (LabelData& entry : gui.labels) {
            if (entry.id == it.key()) {
                known = true;
                // Must come before the text is overwritten, so that english() sees the entry as it
                // was.
                entry.english_text = entry.english();
                entry.text = it.value().toString();
            }
        }
        if (!known) {
            qWarning().noquote() << QString("GUI settings: %1 translates the unknown id \"%2\"")
                                        .arg(where, it.key());
        }
    }
    return true;
}

QString translation_file_name(const QString& name, const QString& language) {
    // The dot of the file's own name, not one of a folder's.
    QString translated = name;
    const int dot = translated.lastIndexOf('.');
    // With "de", "gui/main.json" has its dot at 8 after the slash at 3 and gives
    // "gui/main.de.json"; "gui.d/main" has its dot before the slash and gives "gui.d/main.de".
    if (dot < 0 || dot < translated.lastIndexOf('/')) {
        return translated + "." + language;
    }
    return translated.insert(dot, "." + language);
}

GUI make_GUI(QString name, const QString& language) {
    // Outside the try block: a failure in the base file reaches the caller.
    GUI gui = make_GUI(name);
    if (language == "en") {
        return gui;
    }
    const QString translation = translation_file_name(name, language);
    try {
        // The result can be ignored: on false the function has already logged and changed nothing.
        apply_translation(gui, load_settings_file(translation), translation);
    } catch (const QString& error) {
        qWarning().noquote() << error;
    }
    return gui;
}

} // namespace Settings
