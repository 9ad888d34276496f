#include "attempt_record.h"

#include "context.h"
#include "record_settings.h"
#include "store.h"

namespace cli {

namespace {

// The local service record of the user, written by the bench's own thread.
class StoreRecord : public AttemptRecord {
public:
    explicit StoreRecord(const record::Settings& settings)
        : context(record::current_context(settings)), path(record::record_file_path()) {}

    QString where() const override { return record::shown_path(path); }

    QString open() override {
        const record::OpenStatus status = store.open(path);
        return status.writable() ? QString() : status.message;
    }

    QString add(const upgrade::Attempt& attempt) override {
        // Its running row was written by the unit's thread when the unit was found; an attempt
        // that ended before (its unit busy) has none yet.
        if (store.finish(attempt)) {
            return QString();
        }
        if (store.begin(attempt, context) && store.finish(attempt)) {
            return QString();
        }
        return store.last_error();
    }

private:
    record::Context context;
    QString path;
    record::Store store;
};

// [record] keep=false: nothing is kept.
class NoRecord : public AttemptRecord {
public:
    QString where() const override { return "none"; }
    QString open() override { return QString(); }
    QString add(const upgrade::Attempt&) override { return QString(); }
};

} // namespace

std::unique_ptr<AttemptRecord> make_attempt_record(const record::Settings& settings) {
    if (!settings.keep) {
        return std::make_unique<NoRecord>();
    }
    return std::make_unique<StoreRecord>(settings);
}

struct RunningRow::Private {
    record::Context context;
    record::Store store;
};

RunningRow::RunningRow(const record::Settings& settings) : d(std::make_unique<Private>()) {
    if (settings.keep) {
        d->context = record::current_context(settings);
        d->store.open(record::record_file_path());
    }
}

RunningRow::~RunningRow() = default;

void RunningRow::attempt_begun(const upgrade::Attempt& attempt) {
    if (d->store.status().writable()) {
        d->store.begin(attempt, d->context);
    }
}

void RunningRow::attempt_ended(const upgrade::Attempt&) {}

} // namespace cli
