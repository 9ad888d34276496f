#pragma once

#include "attempt.h"
#include "context.h"

#include <QString>

namespace record {

// Where a row of the local record stands with the shared record.
enum class Forwarded {
    pending,   // not yet in the shared record
    forwarded, // the shared record has it
    set_aside, // the shared record refused it for good: see the reason
};

QString forwarded_name(Forwarded state); // "pending", "forwarded", "set_aside"

// One attempt as the record keeps it: the attempt, who made it, and its forwarding.
struct Entry {
    upgrade::Attempt attempt;
    Context context;
    Forwarded forwarded = Forwarded::pending;
    QString forward_reason; // why it was set aside

    // Still under way: its process runs (an attempt whose process has gone reads interrupted).
    bool running() const { return !attempt.finished(); }
};

// The outcome as the record words it: outcome_name(), or "running" while under way.
QString outcome_word(const upgrade::Attempt& attempt);

} // namespace record
