#include "log_window.h"

#include "log_context_copy.h"
#include "log_lines.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdlib>

QPointer<LogWindow> logWindow;

namespace {

int covered_area(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : both.width() * both.height();
}

// The rectangle moved just as far as needed to lie on the screen (its top-left corner
// when it is larger than the screen).
QRect on_screen(QRect placed, const QRect& screen) {
    placed.moveLeft(
        std::max(screen.left(), std::min(placed.left(), screen.right() - placed.width() + 1)));
    placed.moveTop(
        std::max(screen.top(), std::min(placed.top(), screen.bottom() - placed.height() + 1)));
    return placed;
}

} // namespace

QRect log_window_place(const QRect& main, const QSize& size, const QRect& screen) {
    // Beside the main window first, then below and above it, each moved onto the screen;
    // the first of those that covers the least of the main window.
    const QRect candidates[] = {
        QRect(QPoint(main.right() + 1, main.top()), size),
        QRect(QPoint(main.left() - size.width(), main.top()), size),
        QRect(QPoint(main.left(), main.bottom() + 1), size),
        QRect(QPoint(main.left(), main.top() - size.height()), size),
    };
    QRect best;
    int least = -1;
    for (const QRect& candidate : candidates) {
        const QRect placed = on_screen(candidate, screen);
        const int covered = covered_area(placed, main);
        if (least < 0 || covered < least) {
            best = placed;
            least = covered;
        }
    }
    return best;
}

LogWindow::LogWindow(QObject* parent) : QObject(parent), dialog(new LogWindowDialog(nullptr)) {
    // A message context cannot be queued as it is (it does not outlive the handler call),
    // so the message travels with a copy of it: written at once on the dialog's thread,
    // through its event queue from any other thread, in the order each thread sent it.
    connect(
        this, &LogWindow::sendMessage, this,
        [target = QPointer<LogWindowDialog>(dialog)](
            QtMsgType type, QMessageLogContext const& context, QString const& msg) {
            if (!target) {
                return;
            }
            const LogContextCopy copy(context);
            QMetaObject::invokeMethod(
                target,
                [target, type, copy, msg] { target->outputMessage(type, copy.context(), msg); },
                Qt::AutoConnection);
        },
        Qt::DirectConnection);
}

LogWindow::~LogWindow() {
    delete dialog;
}

void LogWindow::outputMessage(QtMsgType type, QMessageLogContext const& context,
                              QString const& msg) {
    emit sendMessage(type, context, msg);
}

void LogWindow::toggle_visibility(QMainWindow* mainWindow) {
    if (dialog->isVisible()) {
        dialog->hide();
        return;
    }
    dialog->show();
    if (mainWindow) {
        QScreen* screen =
            mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
        // Placed with their frames, which the window manager adds around both windows.
        const QRect frame =
            log_window_place(mainWindow->frameGeometry(), dialog->frameGeometry().size(),
                             screen->availableGeometry());
        dialog->move(frame.topLeft());
    }
}

void logWindowMessageHandler(QtMsgType type, QMessageLogContext const& context,
                             QString const& msg) {
    LogWindow* window = logWindow.data();
    if (!window) {
        return;
    }
    emit window->sendMessage(type, context, msg);

    // Qt aborts as soon as this returns, long before the GUI thread could write a message
    // queued from another thread; the error stream at least gets it.
    if (type == QtFatalMsg && QThread::currentThread() != window->dialog->thread()) {
        write_log_error_line(type, context, msg.toLocal8Bit());
        std::abort();
    }
}
