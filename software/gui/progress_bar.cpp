#include "progress_bar.h"

#include "design_scale.h"

#include <QTimer>
#include <algorithm>
#include <climits>

namespace {

const char* const style_sheet = R"(
QProgressBar {
    border: 2px solid grey;
    border-radius: 5px;
    text-align: center;
}

QProgressBar::chunk {
    background-color: rgba(160,240,140,100%);
    width: 5px;
}
)";

// Truncates, kept inside int so that an absurd time or duration cannot overflow.
int clamped_trunc(double v) {
    return design_trunc(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent), timer(new QTimer(this)) {
    setup_GUI();
    connect(timer, &QTimer::timeout, this, &ProgressBar::increase);
}

void ProgressBar::setup_GUI() {
    setRange(0, 100);
    setStyleSheet(style_sheet);
}

void ProgressBar::startAutoProgress(QString format, double duration) {
    timer->stop();
    setValue(minimum());
    setFormat(format);
    if (duration >= 0) { // false for not-a-number too
        durationMs = std::max(1, clamped_trunc(duration * 1000));
    }
    startAutoProgress();
}

void ProgressBar::startAutoProgress(QString format) {
    startAutoProgress(format, -1);
}

void ProgressBar::startAutoProgress() {
    steps = std::max(1, maximum() - minimum());
    const int interval = std::max(minIntervalMs, durationMs / steps);
    setValue(minimum());
    timer->setInterval(interval);
    timer->start();
    elapsed.start();
    show();
}

void ProgressBar::increase() {
    // Before the first start there is no time to follow.
    if (!elapsed.isValid()) {
        return;
    }
    setValue(clamped_trunc(steps * (double(elapsed.elapsed()) / durationMs)));
    if (elapsed.elapsed() > durationMs) {
        timer->stop();
        setValue(maximum());
        emit finished();
    }
}
