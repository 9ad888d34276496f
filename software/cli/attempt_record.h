#pragma once

#include "attempt.h"

#include <QString>
#include <memory>

// Where a bench keeps its attempts: the service record. One small interface, so that the
// bench neither knows nor cares how the record stores them.
namespace cli {

class AttemptRecord {
public:
    virtual ~AttemptRecord() = default;
    // The record's file as the header names it.
    virtual QString where() const = 0;
    // Opens the record for writing; empty when it can be written, else why not.
    virtual QString open() = 0;
    // Adds one finished attempt; empty when it was written, else why not.
    virtual QString add(const upgrade::Attempt& attempt) = 0;
};

// The record of this build. Until the service record is built in, none: nothing is kept
// beyond the bench's own lines, and where() says so.
std::unique_ptr<AttemptRecord> make_attempt_record();

} // namespace cli
