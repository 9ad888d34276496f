#include "once_shown.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

void once_shown(QWidget* window, std::function<void()> then, int fallback_ms) {
    struct FirstPaint : QObject {
        std::function<void()> then;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                run_soon();
            }
            return false;
        }
        bool scheduled = false;
        // Paints can follow each other before the job runs, and the fallback can come on
        // top: the job is scheduled once.
        void run_soon() {
            if (scheduled) {
                return;
            }
            scheduled = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> job = std::move(then);
                then = nullptr;
                deleteLater();
                job();
            });
        }
    };
    auto* watch = new FirstPaint;
    watch->setParent(window);
    watch->then = std::move(then);
    window->installEventFilter(watch);
    QTimer::singleShot(fallback_ms, watch, [watch] { watch->run_soon(); });
}
