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
    tell_text(format);
    if (duration >= 0) { // false for not-a-number too
        durationMs = std::max(1, clamped_trunc(duration * 1000));
    }
    startAutoProgress();
}

void ProgressBar::startAutoProgress(QString format, double duration, int ceiling) {
    startAutoProgress(format, duration);
    ceiling_ = std::clamp(ceiling, minimum(), maximum());
}

void ProgressBar::startAutoProgress(QString format) {
    startAutoProgress(format, -1);
}

void ProgressBar::startAutoProgress() {
    set_failed(false);
    ceiling_ = -1;
    handed_over_at = -1;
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
    const int value = clamped_trunc(steps * (double(elapsed.elapsed()) / durationMs));
    if (ceiling_ >= 0 && value >= ceiling_) {
        // Not the end: the transfer's reports take over from here.
        timer->stop();
        setValue(ceiling_);
        return;
    }
    setValue(value);
    if (elapsed.elapsed() > durationMs) {
        timer->stop();
        setValue(maximum());
        emit finished();
    }
}

void ProgressBar::showProgress(const QString& format, int percent, double share_from,
                               double share_to) {
    timer->stop();
    set_failed(false);
    percent = std::clamp(percent, 0, 100);
    if (handed_over_at < 0) {
        handed_over_at = std::max(value(), minimum());
    }
    const double share = share_from + (share_to - share_from) * percent / 100.0;
    const int fill = handed_over_at + clamped_trunc((maximum() - handed_over_at) * share);
    // The text tells dfu-util's own percentage of the phase.
    setFormat(QString(format).replace("%p", QString::number(percent)));
    setValue(std::clamp(std::max(fill, value()), minimum(), maximum()));
    tell_text(format);
    show();
}

void ProgressBar::showFailure(const QString& format) {
    timer->stop();
    set_failed(true);
    setFormat(format);
    tell_text(format);
    show();
    Announcer::of(this)->announce(this);
}

void ProgressBar::showEnd(const QString& format) {
    timer->stop();
    setValue(maximum());
    setFormat(format);
    tell_text(format);
    show();
    Announcer::of(this)->announce(this);
}

void ProgressBar::tell_text(const QString& words) {
    // Its words, not every percent: a reader flooded with events drops the notices. The name
    // itself is always what the bar shows, and the value has events of its own. A new phase
    // is spoken, with the percentage it starts at.
    if (words != told_words) {
        told_words = words;
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        Announcer::of(this)->announce(this);
    }
}

void ProgressBar::clearFailure() {
    set_failed(false);
    handed_over_at = -1;
    setValue(minimum());
    hide();
}

void ProgressBar::set_failed(bool failure) {
    if (failure != failed) {
        failed = failure;
        setStyleSheet(failed ? failure_style_sheet : style_sheet);
    }
}
