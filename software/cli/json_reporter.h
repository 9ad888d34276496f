#pragma once

#include "events.h"

#include <QDateTime>
#include <cstdio>

namespace cli {

// One compact JSON object per event and line, "event" first, then "time" (when it was
// reported: ISO 8601, UTC, milliseconds), flushed at once so that a script reading the pipe
// sees each event when it happens.
class JsonReporter : public Reporter {
public:
    explicit JsonReporter(std::FILE* out) : out_(out) {}
    void report(const Event& event) override;

    // The line for an event, without its line feed.
    static QByteArray line(const Event& event, const QDateTime& time);
    // The same for an event named apart from the sequence's kinds (a bench's).
    static QByteArray line(const QString& name, const QJsonObject& facts, const QDateTime& time);

private:
    std::FILE* out_;
};

} // namespace cli
