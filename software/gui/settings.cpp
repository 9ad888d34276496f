#include "settings.h"

#include "support_misc.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Settings {

GUI::GUI(QString text) {
    // Parse errors are not inspected: a text that does not parse has no members. Qt's
    // parser keeps raw line breaks inside strings, which the delivered file relies on.
    const QJsonObject top = QJsonDocument::fromJson(text.toUtf8()).object();
    for (const QJsonValue& element : top["circles"].toArray()) {
        circles.push_back(CircleData_factory(element.toObject()));
    }
    for (const QJsonValue& element : top["labels"].toArray()) {
        labels.push_back(LabelData_factory(element.toObject()));
    }
    valid = true;
}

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

QString load_settings_file(QString name) {
    return support_misc::load_text_file(support_misc::maybe_use_file_instead_of_resource(name));
}

GUI make_GUI(QString name) {
    return GUI(load_settings_file(name));
}

} // namespace Settings
