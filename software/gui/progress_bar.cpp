#include "progress_bar.h"

#include "announcer.h"
#include "design_scale.h"

#include <QAccessible>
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

// The same bar with red chunks and border.
const char* const failure_style_sheet = R"(
QProgressBar {
    border: 2px solid rgb(200,40,30);
    border-radius: 5px;
    background-color: rgb(255,222,216);
    text-align: center;
    color: rgb(140,0,0);
    font-weight: bold;
}

QProgressBar::chunk {
    background-color: rgba(235,90,75,100%);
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
    set_failed(false);
    setValue(minimum());
    setFormat(format);
    tell_text();
    if (duration >= 0) { // false for not-a-number too
        durationMs = std::max(1, clamped_trunc(duration * 1000));
    }
    startAutoProgress();
}

void ProgressBar::startAutoProgress(QString format) {
    startAutoProgress(format, -1);
}

void ProgressBar::startAutoProgress() {
    set_failed(false);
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

void ProgressBar::showProgress(const QString& format, int percent) {
    timer->stop();
    set_failed(false);
    setFormat(format);
    setValue(std::clamp(percent, minimum(), maximum()));
    tell_text();
    show();
}

void ProgressBar::showFailure(const QString& format) {
    timer->stop();
    set_failed(true);
    setFormat(format);
    tell_text();
    show();
    Announcer::of(this)->announce(this);
}

void ProgressBar::showEnd(const QString& format) {
    timer->stop();
    setValue(maximum());
    setFormat(format);
    tell_text();
    show();
    Announcer::of(this)->announce(this);
}

void ProgressBar::tell_text() {
    // Its words, not every percent: a reader flooded with events drops the notices. The name
    // itself is always what the bar shows, and the value has events of its own.
    if (format() != told_format) {
        told_format = format();
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
}

void ProgressBar::clearFailure() {
    set_failed(false);
    setValue(minimum());
    hide();
}

void ProgressBar::set_failed(bool failure) {
    if (failure != failed) {
        failed = failure;
        setStyleSheet(failed ? failure_style_sheet : style_sheet);
    }
}
