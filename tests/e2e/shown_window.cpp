#include "shown_window.h"

#include "app_under_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>
#include <QThread>

namespace {

QJsonArray delivered_labels() {
    QFile file(QStringLiteral(VELANTO_SETTINGS_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value("labels").toArray();
}

} // namespace

QString settings_text(const QString& id, const QStringList& args) {
    static const QJsonArray labels = delivered_labels();
    for (const QJsonValue& label : labels) {
        if (label.toObject().value("id").toString() == id) {
            QString text = label.toObject().value("text").toString();
            for (const QString& arg : args) {
                text = text.arg(arg);
            }
            return text;
        }
    }
    return "<no settings entry " + id + ">";
}

QString shown_settings_text(const QString& id, const QStringList& args) {
    QTextDocument document;
    document.setHtml(settings_text(id, args));
    return document.toPlainText().trimmed();
}

QString difference(const QJsonObject& state, const ShownWindow& expected) {
    if (state.isEmpty()) {
        return "the window probe gave no answer";
    }
    QStringList differences;
    const auto compare = [&](const char* key, const QJsonValue& want) {
        if (state.value(key) != want) {
            differences << QString("%1: %2 instead of %3")
                               .arg(key, state.value(key).toVariant().toString(),
                                    want.toVariant().toString());
        }
    };
    compare("notice", expected.notice);
    compare("notice_visible", true);
    compare("status", expected.status);
    compare("button_enabled", expected.button_enabled);
    compare("bar_visible", expected.bar_visible);
    if (expected.bar_visible) {
        compare("bar_text", expected.bar_text);
    }
    return differences.join("; ");
}

QString wait_until_shown(AppUnderTest& app, const ShownWindow& expected, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QJsonObject state = app.window_state();
        const QString differs = difference(state, expected);
        if (differs.isEmpty() || timer.elapsed() > timeout_ms) {
            return differs.isEmpty()
                       ? QString()
                       : differs +
                             "\nwindow: " + QJsonDocument(state).toJson(QJsonDocument::Compact);
        }
        QThread::msleep(100);
    }
}
