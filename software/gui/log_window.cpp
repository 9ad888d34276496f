#include "log_window.h"

#include "log_context_copy.h"
#include "log_lines.h"

#include <QMainWindow>
#include <QThread>
#include <cstdlib>

QPointer<LogWindow> logWindow;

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
        const QRect main = mainWindow->geometry();
        dialog->setGeometry(main.right(), main.top(), dialog->width(), dialog->height());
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
