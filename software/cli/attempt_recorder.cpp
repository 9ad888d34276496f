/*
 * Keeps the stored row of a single upgrade in step with its attempt. Once open() has run,
 * attempt_begun() inserts the running row and attempt_ended() completes it. A store that did not
 * open makes both return quietly, since open() has told the failure already.
 */
#include "attempt_recorder.h"

#include <QCoreApplication>
#include <cstdio>

namespace cli {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("cli::Record", text);
}

} // namespace

AttemptRecorder::AttemptRecorder(Reporter& reporter, const record::Settings& settings)
    : reporter(reporter), context(record::current_context(settings)),
      path(record::record_file_path()) {}

bool AttemptRecorder::open() {
    store.open(path);
    if (!writable()) {
        tell_failure(problem());
    }
    return writable();
}

QString AttemptRecorder::problem() const {
    const QString message = store.status().message;
    // A store that failed to open explains itself in its status; with no message there, the last
    // error of a later write is the answer.
    return message.isEmpty() ? store.last_error() : message;
}

QString AttemptRecorder::shown_path() const {
    return record::shown_path(path);
}

void AttemptRecorder::tell_failure(const QString& why) {
    // One attempt can fail twice, at begin() and again when attempt_ended() retries it; the flag
    // keeps that to one message and one event.
    if (failure_told) {
        return;
    }
    failure_told = true;
    const QByteArray line =
        ("velanto-upgrade-cli: " + tr("the attempt is not recorded: %1").arg(why) + "\n")
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    reporter.report({EventKind::record_failed, {{"record", shown_path()}, {"detail", why}}});
}

void AttemptRecorder::attempt_begun(const upgrade::Attempt& attempt) {
    if (!writable()) {
        return;
    }
    begun = store.begin(attempt, context);
    if (!begun) {
        tell_failure(store.last_error());
    }
}

void AttemptRecorder::attempt_ended(const upgrade::Attempt& attempt) {
    if (!writable()) {
        return;
    }
    // An attempt that ended before its unit was read (busy) has its row made now.
    if (!begun && !store.begin(attempt, context)) {
        tell_failure(store.last_error());
        return;
    }
    if (!store.finish(attempt)) {
        tell_failure(store.last_error());
        return;
    }
    reporter.report(
        {EventKind::recorded, {{"attempt_id", attempt.attempt_id}, {"record", shown_path()}}});
}

} // namespace cli
