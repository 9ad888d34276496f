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
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextBrowser>
#include <QTextDocument>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    state["last_upgrade"] = shown_text(window->lastUpgradeLabel);
    state["last_upgrade_visible"] =
        window->lastUpgradeLabel && window->lastUpgradeLabel->isVisible();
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
    if (const QMessageBox* question = window->stopQuestion()) {
        // Each button's middle in the question's own window, where a click lands.
        QJsonArray buttons;
        for (const QAbstractButton* button : question->buttons()) {
            const QPoint middle = button->mapTo(question, button->rect().center());
            buttons.append(QJsonObject{{"text", button->text()},
                                       {"x", middle.x()},
                                       {"y", middle.y()},
                                       {"focused", button->hasFocus()}});
        }
        state["stop_question"] = QJsonObject{{"title", question->windowTitle()},
                                             {"text", question->text()},
                                             {"visible", question->isVisible()},
                                             {"buttons", buttons}};
    }
    state["main_geometry"] = rect(window->frameGeometry());
    state["title"] = window->windowTitle();
    return state;
}

// The whole answer to one connection; the socket blocks, and the answer is small.
void answer(int client, const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
        // An asker that has gone must not end the program with SIGPIPE.
        const ssize_t written =
            ::send(client, text.constData() + done, size_t(text.size() - done), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // the asker has gone
        }
        done += written;
    }
}

} // namespace

// A Unix socket of its own rather than Qt's local server: Qt's network module would add some
// ten libraries to every start of the program, for the tests alone.
void start_window_probe_if_asked() {
    const QByteArray path = qgetenv("VELANTO_WINDOW_PROBE");
    if (path.isEmpty()) {
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        qWarning() << "Window probe: the socket path is too long:" << path;
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::unlink(path.constData());
    if (server < 0 ||
        ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 8) != 0) {
        qWarning() << "Window probe: cannot listen on" << path << std::strerror(errno);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    auto* notifier =
        new QSocketNotifier(server, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [server] {
        int client = -1;
        while ((client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            answer(client, QJsonDocument(window_state()).toJson(QJsonDocument::Compact) + "\n");
            ::close(client);
        }
    });
    QObject::connect(notifier, &QObject::destroyed, [server, path] {
        ::close(server);
        ::unlink(path.constData());
    });
}
