#pragma once

// What a notice-table row expects the window to show, compared with the window probe's
// answer (AppUnderTest::window_state).

#include <QJsonObject>
#include <QString>
#include <QStringList>

class AppUnderTest;

struct ShownWindow {
    QString notice; // the notice label's text; empty: no notice
    QString status; // the status label's text as shown (without markup)
    bool button_enabled = false;
    bool bar_visible = false;
    QString bar_text; // the bar's text with its value filled in; compared when visible
};

// The text of a settings entry of the delivered settings file, place markers filled in order.
QString settings_text(const QString& id, const QStringList& args = {});
// The status label's texts as they show: settings_text without the markup.
QString shown_settings_text(const QString& id, const QStringList& args = {});

// Empty when the state shows exactly what is expected, else what differs.
QString difference(const QJsonObject& state, const ShownWindow& expected);

// Empty when the status line and the notice agree, else how they disagree: the status line's
// no-unit hint about the cable while a notice tells of a unit or a result, or a status line
// about an attached or departed unit that no notice explains.
QString contradiction(const QJsonObject& state);

// Polls the window until it shows `expected` or `timeout_ms` passes; empty on success,
// else the difference with the last state seen, or the first contradiction seen on the way.
QString wait_until_shown(AppUnderTest& app, const ShownWindow& expected, int timeout_ms);
