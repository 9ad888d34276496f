/*
 * Turns settings ids into the text a window should show and checks a probed window state against
 * it. Lookups feed both the test's expected values and the consistency rules, so both follow the
 * delivered wording. The polling loop reads the state afresh each round, tests it for
 * contradiction first and for difference second, and hands back text in which empty means success.
 */
#include "shown_window.h"

#include "app_under_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>
#include <QThread>

namespace {

// An unreadable file or one that is not JSON gives an empty array, so lookups then end in the "no
// settings entry" text.
QJsonArray delivered_labels() {
    QFile file(QStringLiteral(VELANTO_SETTINGS_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value("labels").toArray();
}

} // namespace

QString settings_text(const QString& id, const QStringList& args) {
    // Read once per test process; later changes to the file go unseen.
    static const QJsonArray labels = delivered_labels();
    for (const QJsonValue& label : labels) {
        if (label.toObject().value("id").toString() == id) {
            QString text = label.toObject().value("text").toString();
            for (const QString& arg : args) {
                // Each pass fills the lowest-numbered marker left: "%1 of %2" with a, b becomes "a
                // of %2", then "a of b".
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
    // A key missing from the state is undefined, which differs even from false, so it is reported
    // with an empty actual value.
    const auto compare = [&](const char* key, const QJsonValue& want) {
        if (state.value(key) != want) {
            differences << QString("%1: %2 instead of %3")
                               .arg(key, state.value(key).toVariant().toString(),
                                    want.toVariant().toString());
        }
    };
    compare("notice", expected.notice);
    // Wanted even when the expected notice is empty.
    compare("notice_visible", true);
    compare("status", expected.status);
    compare("button_enabled", expected.button_enabled);
    compare("bar_visible", expected.bar_visible);
    if (expected.bar_visible) {
        compare("bar_text", expected.bar_text);
    }
    return differences.join("; ");
}

QString contradiction(const QJsonObject& state) {
    const QString notice = state.value("notice").toString();
    const QString status = state.value("status").toString();
    const bool stopped = notice.startsWith("Stopped.");
    // The record's notice tells of the service record, not of a unit: the cable hint may stand.
    const bool about_the_record =
        notice.startsWith(settings_text("notice_notRecorded").section("%1", 0, 0));
    // The hint may stand beside an empty notice, a stop, a record notice or the wait for a write.
    if (status == shown_settings_text("status_noDev") && !notice.isEmpty() && !stopped &&
        !about_the_record && notice != settings_text("notice_waitingForWrite")) {
        return "the status line shows the cable hint beside the notice: " + notice;
    }
    // Here any notice text counts as an explanation; its wording is not checked.
    for (const char* id :
         {"status_devNoAccess", "status_severalUnits", "status_devNotReady", "status_devBusy",
          "status_devNoAnswer", "status_noListing", "status_devRestarted", "status_devGone"}) {
        if (status == shown_settings_text(id) && notice.isEmpty()) {
            return "the status line says \"" + status + "\" and no notice says why";
        }
    }
    return {};
}

QString wait_until_shown(AppUnderTest& app, const ShownWindow& expected, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    QString disagreement; // the first one seen
    for (;;) {
        const QJsonObject state = app.window_state();
        // Checked before the match, so a contradictory state fails even if it equals the expected
        // one.
        if (disagreement.isEmpty() && !state.isEmpty() && !contradiction(state).isEmpty()) {
            disagreement = contradiction(state) +
                           "\nwindow: " + QJsonDocument(state).toJson(QJsonDocument::Compact);
        }
        if (!disagreement.isEmpty()) {
            return disagreement;
        }
        const QString differs = difference(state, expected);
        // The time is checked after the comparison, so even a zero time-out gets one look.
        if (differs.isEmpty() || timer.elapsed() > timeout_ms) {
            return differs.isEmpty()
                       ? QString()
                       : differs +
                             "\nwindow: " + QJsonDocument(state).toJson(QJsonDocument::Compact);
        }
        QThread::msleep(100);
    }
}
