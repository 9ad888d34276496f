#pragma once

#include "attempt.h"
#include "record_settings.h"
#include "sequence.h"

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

// The user's local service record, used by the bench's own thread; with [record] keep=false a
// record that keeps nothing (its file "none").
std::unique_ptr<AttemptRecord> make_attempt_record(const record::Settings& settings);

// Writes a unit's running row from the unit's own thread (a connection of its own), as soon as
// the unit is found and before it is read or written; the bench's thread finishes the row.
// A process killed meanwhile leaves the row, which then reads interrupted.
class RunningRow : public AttemptObserver {
public:
    explicit RunningRow(const record::Settings& settings);
    ~RunningRow() override;
    void attempt_begun(const upgrade::Attempt& attempt) override;
    void attempt_ended(const upgrade::Attempt& attempt) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace cli
