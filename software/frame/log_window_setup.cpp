/*
 * Builds the log window in two steps, so that it can exist before the settings that supply its
 * texts are available. log_window_on_demand runs both steps when there is no window yet, and
 * otherwise returns the existing one.
 */
#include "log_window_setup.h"

#include "arguments.h"
#include "globals.h"
#include "log_window.h"
#include "main_window.h"

#include <QKeySequence>
#include <QShortcut>

namespace {

void toggle_log_window() {
    log_window_on_demand()->toggle_visibility(mainWindow.data());
}

} // namespace

void make_log_window() {
    logWindow = new LogWindow(nullptr);
}

void complete_log_window() {
    LogWindowDialog* dialog = logWindow->dialog;
    dialog->setWindowTitle(settings.gui.text("log_title"));
    if (!use_log_window) {
        // Ctrl+L opens the dialog all the same; it must not look like an empty log.
        dialog->addNote(settings.gui.text("log_notRecorded"));
    }
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), dialog);
    // Fires only while the dialog's own window is active.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, toggle_log_window);
}

LogWindow* log_window_on_demand() {
    if (!logWindow) {
        make_log_window();
        complete_log_window();
    }
    return logWindow.data();
}
