#include "log_window.h"

#include "log_context_copy.h"
#include "log_lines.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QThread>
#include <QWindow>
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
    dialog->installEventFilter(this);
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
    // Placed before it is shown, so that the window manager takes the place asked for
    // instead of one of its own; placed again once it is framed.
    placed_beside = mainWindow;
    place_dialog();
    dialog->show();
}

void LogWindow::place_dialog() {
    QMainWindow* mainWindow = placed_beside.data();
    if (!mainWindow) {
        return;
    }
    QScreen* screen =
        mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QWindow* handle = dialog->windowHandle();
    placed_with_frame = handle ? handle->frameMargins() : QMargins();
    // On a screen too small for it (a large scale factor), as large as the screen allows.
    const QSize frame_extra(placed_with_frame.left() + placed_with_frame.right(),
                            placed_with_frame.top() + placed_with_frame.bottom());
    const QSize room = available.size() - frame_extra;
    if (dialog->width() > room.width() || dialog->height() > room.height()) {
        dialog->resize(dialog->size().boundedTo(room));
    }
    // Placed with their frames, which the window manager adds around both windows.
    const QRect frame = log_window_place(mainWindow->frameGeometry(),
                                         dialog->size().grownBy(placed_with_frame), available);
    dialog->move(frame.topLeft());
}

bool LogWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == dialog && placed_beside && (type == QEvent::Move || type == QEvent::Paint)) {
        const QWindow* handle = dialog->windowHandle();
        const QMargins frame = handle ? handle->frameMargins() : QMargins();
        if (frame != placed_with_frame && placed_with_frame.isNull()) {
            // Placed anew once, after this event has been handled.
            QMetaObject::invokeMethod(this, &LogWindow::place_dialog, Qt::QueuedConnection);
            placed_with_frame = frame;
        }
    }
    return QObject::eventFilter(watched, event);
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
