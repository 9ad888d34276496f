#pragma once

#include "events.h"

#include <QString>
#include <cstdio>

namespace cli {

// Lines for people: what happens on standard output, errors on standard error. On a
// terminal, transfers draw a progress bar and the wait for the unit names the bootloader
// steps.
class PlainReporter : public Reporter {
public:
    PlainReporter(std::FILE* out, std::FILE* err, bool terminal)
        : out_(out), err_(err), terminal_(terminal) {}
    void report(const Event& event) override;

    // The text for an event; empty for an event that shows nothing as a line.
    QString text(const Event& event) const;

    // The progress bar's line, without "\r".
    static QString progress_bar(const QJsonObject& facts);

private:
    void write(std::FILE* stream, const QString& text);
    void draw_progress(const QJsonObject& facts);
    void end_progress_line();

    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    bool progress_open_ = false; // a bar is drawn and its line not yet ended
    QString progress_phase_;
};

} // namespace cli
