#include "window_probe.h"

#include "globals.h"
#include "install_button.h"
#include "log_window.h"
#include "main_window.h"
#include "progress_bar.h"
#include "unbreakable_hyphens.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// What the user reads: a non-breaking hyphen is a hyphen, a word joiner nothing.
QString as_read(const QString& text) {
    return as_typed(text);
}

// A label's text as the user reads it: rich text without its markup.
QString shown_text(const QLabel* label) {
    if (!label) {
        return {};
    }
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) {
        return as_read(label->text());
    }
    QTextDocument document;
    document.setHtml(label->text());
    return as_read(document.toPlainText().trimmed());
}

QJsonArray rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QJsonObject window_state() {
    QJsonObject state;
    const MainWindow* window = mainWindow.data();
    if (!window) {
        return state;
    }
    state["notice"] = shown_text(window->noticeLabel);
    state["notice_visible"] = window->noticeLabel && window->noticeLabel->isVisible();
    state["status"] = shown_text(window->statusLabel);
    if (const InstallButton* button = window->installButton) {
        state["button_enabled"] = button->isEnabled();
        state["button_visible"] = button->isVisible();
    }
    if (const ProgressBar* bar = window->progressBar) {
        state["bar_visible"] = bar->isVisible();
        state["bar_format"] = bar->format();
        state["bar_text"] = bar->text(); // the format with the value filled in
        state["bar_value"] = bar->value();
        state["bar_style"] = bar->styleSheet();
    }
    if (logWindow) {
        const LogWindowDialog* dialog = logWindow->dialog;
        state["log_visible"] = dialog->isVisible();
        state["log_title"] = dialog->windowTitle();
        state["log_geometry"] = rect(dialog->frameGeometry());
        state["log_text"] = as_read(dialog->browser->toPlainText().section('\n', 0, 0));
    }
    state["main_geometry"] = rect(window->frameGeometry());
    return state;
}

} // namespace

void start_window_probe_if_asked() {
    const QString name = qEnvironmentVariable("VELANTO_WINDOW_PROBE");
    if (name.isEmpty()) {
        return;
    }
    auto* server = new QLocalServer(QCoreApplication::instance());
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qWarning() << "Window probe: cannot listen on" << name << server->errorString();
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            socket->write(QJsonDocument(window_state()).toJson(QJsonDocument::Compact) + "\n");
            socket->disconnectFromServer();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}
