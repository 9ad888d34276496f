#pragma once

#include "context.h"
#include "events.h"
#include "record_settings.h"
#include "sequence.h"
#include "store.h"

#include <QString>

namespace cli {

// Keeps the command line's attempts in the local service record: a running row before the
// unit is read, finished at the end. A record that cannot be written never costs an upgrade:
// it is told once, on standard error and as a record_failed event, and the file is left as it
// is.
class AttemptRecorder : public AttemptObserver {
public:
    AttemptRecorder(Reporter& reporter, const record::Settings& settings);

    // Opens the record; false when attempts cannot be written to it (told already).
    bool open();
    bool writable() const { return store.status().writable(); }
    // Why it cannot be written, for the user; names no absolute path.
    QString problem() const;
    QString shown_path() const;

    void attempt_begun(const upgrade::Attempt& attempt) override;
    void attempt_ended(const upgrade::Attempt& attempt) override;

private:
    void tell_failure(const QString& why);

    Reporter& reporter;
    record::Context context;
    record::Store store;
    QString path;
    bool begun = false;
    bool failure_told = false;
};

} // namespace cli
