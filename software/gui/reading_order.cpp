/*
 * Adds the notice, the install button and the progress bar to the window's reading order, so it
 * must run after they have been created.
 */
#include "install_button.h"
#include "main_window.h"
#include "progress_bar.h"

#include <QLabel>

void complete_reading_order(MainWindow* window) {
    QVector<QPointer<QWidget>>& order = window->readingOrder;
    if (QLabel* notice = window->noticeLabel) {
        // The notice goes before the first label that lies lower, or at the end if none does.
        auto below = std::find_if(order.begin(), order.end(), [notice](const QPointer<QWidget>& w) {
            return w && qobject_cast<QLabel*>(w.data()) && w->y() > notice->y();
        });
        order.insert(below, notice);
    }
    if (window->installButton && !order.contains(window->installButton)) {
        order << window->installButton;
    }
    if (window->progressBar) {
        const int button = order.indexOf(window->installButton);
        // Directly after the button, or last when the button is not in the order.
        order.insert(button < 0 ? order.size() : button + 1, window->progressBar);
    }
}
