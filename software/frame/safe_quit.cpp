#include "safe_quit.h"

#include "globals.h"
#include "main_window.h"
#include "notice_board.h"
#include "sm_a.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// How long Escape waits before it reports a worker that has not ended.
constexpr int stop_report_ms = 1000;

void show_notice(const QString& text_id) {
    if (noticeBoard) {
        noticeBoard->show(text_id);
    }
}

// Runs `then` on the GUI thread once the worker thread has ended (it has been asked to
// stop, so it ends after the write).
void when_worker_ended(std::function<void()> then) {
    if (!sm_A->isRunning()) {
        then();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sm_A, &QThread::finished, QCoreApplication::instance(),
                                   [connection, then = std::move(then)] {
                                       QObject::disconnect(*connection);
                                       then();
                                   });
}

// Asks the worker to stop; true when a write runs, which the window then announces.
bool stop_and_announce_write() {
    sm_A->do_stop();
    if (!sm_A->is_writing()) {
        return false;
    }
    qInfo() << "Waiting for the firmware write to finish";
    // After the other handlers of the same stop, which put up their own notices.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { show_notice("notice_waitingForWrite"); },
        Qt::QueuedConnection);
    return true;
}

// Closing the window ends the event loop (also while the log window is open). While a write
// runs, the window stays open, says why, and the event loop ends after the write.
class CloseGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) {
            return QObject::eventFilter(watched, event);
        }
        if (quit_after_write(0)) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void stop_worker() {
    qInfo() << "Trying to stop sm_A";
    if (!sm_A) {
        return;
    }
    if (stop_and_announce_write()) {
        when_worker_ended([] {
            qInfo() << "The firmware write has ended; sm_A stopped";
            if (noticeBoard) {
                noticeBoard->show_stopped_after_download();
            }
        });
        return;
    }
    QTimer::singleShot(stop_report_ms, QCoreApplication::instance(), [] {
        if (sm_A && sm_A->isRunning() && !sm_A->is_writing()) {
            qWarning() << "Oops, SM_A not dead yet";
        }
    });
}

bool quit_after_write(int exit_code) {
    if (!sm_A || !stop_and_announce_write()) {
        QCoreApplication::exit(exit_code);
        return false;
    }
    when_worker_ended([exit_code] {
        qInfo() << "The firmware write has ended; quitting";
        // The window stays for as long as the event loop ends; the log keeps the notice.
        if (noticeBoard) {
            noticeBoard->show_stopped_after_download();
        }
        QCoreApplication::exit(exit_code);
    });
    return true;
}

void guard_writes_of(MainWindow* window) {
    window->installEventFilter(new CloseGuard(window));
}
