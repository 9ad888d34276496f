#include "install_button.h"
#include "main_window.h"
#include "progress_bar.h"

#include <QLabel>

void complete_reading_order(MainWindow* window) {
    QVector<QPointer<QWidget>>& order = window->readingOrder;
    // By the places the settings give: the labels may not be laid out yet (that waits for
    // the first expose), and every label's place follows the same factor.
    if (QLabel* notice = window->noticeLabel; notice && !order.contains(notice)) {
        const int notice_y = window->settings->gui.notice.box.y();
        auto below =
            std::find_if(order.begin(), order.end(), [notice_y](const QPointer<QWidget>& w) {
                const QVariant y = w ? w->property("designY") : QVariant();
                return qobject_cast<QLabel*>(w.data()) && y.isValid() && y.toInt() > notice_y;
            });
        order.insert(below, notice);
    }
    if (window->installButton && !order.contains(window->installButton)) {
        order << window->installButton;
    }
    // The unit's last upgrade is read right after the status line that names the unit.
    if (QLabel* last = window->lastUpgradeLabel; last && !order.contains(last)) {
        const int status = order.indexOf(window->statusLabel);
        order.insert(status < 0 ? order.size() : status + 1, last);
    }
    if (window->progressBar && !order.contains(window->progressBar)) {
        const int button = order.indexOf(window->installButton);
        order.insert(button < 0 ? order.size() : button + 1, window->progressBar);
    }
}
