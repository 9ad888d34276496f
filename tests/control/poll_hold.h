#pragma once

#include "sm_a.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>

// Holds the worker's loop in the sleep that follows its first A4_entered (the poll of a read
// unit), so that a test acts while the loop is known to sleep there: past the stop check
// that follows the emission, before the pending command is taken. Made before the worker
// starts; the loop goes on at release(), or when the hold is destroyed.
class PollHold {
public:
    explicit PollHold(SM_A* worker) : state(std::make_shared<State>()) {
        const std::shared_ptr<State> shared = state;
        QObject::connect(
            worker, &SM_A::sig_A4_entered, worker, [shared] { shared->after_A4 = true; },
            Qt::DirectConnection);
        worker->pause = [shared](int milliseconds) {
            if (shared->after_A4.exchange(false) && !shared->used.exchange(true)) {
                shared->held.release();
                shared->go_on.acquire();
                return;
            }
            QThread::msleep(static_cast<unsigned long>(std::max(0, milliseconds)));
        };
    }
    ~PollHold() { release(); }
    PollHold(const PollHold&) = delete;
    PollHold& operator=(const PollHold&) = delete;

    // True once the loop sleeps after A4_entered; false when it did not get there in time.
    bool wait_until_held(int timeout_ms) { return state->held.tryAcquire(1, timeout_ms); }
    void release() {
        if (!state->released.exchange(true)) {
            state->go_on.release();
        }
    }

private:
    struct State {
        std::atomic<bool> after_A4{false}; // A4_entered came, and no pause since
        std::atomic<bool> used{false};     // the one hold has begun
        std::atomic<bool> released{false};
        QSemaphore held;
        QSemaphore go_on;
    };
    std::shared_ptr<State> state;
};
