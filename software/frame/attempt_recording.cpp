/*
 * Carries each state of an attempt from the tracker into the service record, on a separate thread.
 * AttemptRecording owns that thread, moves a RecordWriter into it and repeats the writer's
 * signals. The writer's slots run one after another there: open() first, then keep() and the
 * look-ups in the order they were queued. The store and the forwarder are made and used only in
 * those slots, so no lock guards them.
 */
#include "attempt_recording.h"

#include "attempt_tracker.h"
#include "forwarder.h"
#include "last_upgrade.h"
#include "store.h"

#include <QDeadlineTimer>
#include <QDebug>

// Runs in the creating thread, so the store is left to open(), which runs in the writer's own. The
// context is taken once, and every attempt of this writer is recorded with it.
RecordWriter::RecordWriter(const record::Settings& settings, QString path)
    : settings(settings), path(std::move(path)), context(record::current_context(settings)) {}

// Defined here because the header only declares Store and Forwarder, and unique_ptr needs the
// complete types to delete them.
RecordWriter::~RecordWriter() = default;

namespace {

// Folds the store's problems into the kinds the window words; a problem without a case that
// returns ends as unwritable.
RecordWriter::Failure failure_of(record::OpenStatus::Problem problem) {
    using Problem = record::OpenStatus::Problem;
    switch (problem) {
    case Problem::newer_schema:
        return RecordWriter::Failure::newer;
    case Problem::corrupt:
    case Problem::foreign:
        return RecordWriter::Failure::damaged;
    case Problem::migration_failed:
        return RecordWriter::Failure::write_failed;
    case Problem::not_writable:
    case Problem::cannot_open:
    case Problem::none:
        break;
    }
    return RecordWriter::Failure::unwritable;
}

} // namespace

void RecordWriter::open() {
    if (!settings.keep) {
        // [record] keep=false: no record is made, opened, written or forwarded to.
        qInfo() << "The service record is off ([record] keep=false): attempts are not recorded";
        // The store stays null, which keep() and look_up_last_upgrade() test for. Neither opened
        // nor not_recorded is emitted.
        return;
    }
    store = std::make_unique<record::Store>();
    const record::OpenStatus status = store->open(path);
    // A store that is not writable is kept all the same, so look-ups still go to it. The reason is
    // emitted before opened(false).
    if (!status.writable()) {
        fail(status.message, failure_of(status.problem));
    }
    emit opened(status.writable());
}

void RecordWriter::fail(const QString& why, Failure failure) {
    // Only the first failure is logged and emitted; later ones are dropped even when their cause
    // differs.
    if (failure_told) {
        return;
    }
    failure_told = true;
    qWarning().noquote() << "The attempts are not recorded:" << why;
    emit not_recorded(why, failure);
}

void RecordWriter::look_up_last_upgrade(const QString& serial, const QString& excluded_id) {
    const std::optional<record::Entry> last =
        store ? record::last_upgrade(*store, serial, excluded_id) : std::nullopt;
    if (!last) {
        emit last_upgrade(serial, upgrade::Attempt(), QString());
        return;
    }
    emit last_upgrade(serial, last->attempt, last->context.bench);
}

void RecordWriter::keep(const upgrade::Attempt& attempt) {
    // Nothing is reported here: open() has already told of a record that is off or not writable,
    // and a state without an id belongs to no row.
    if (!store || !store->status().writable() || attempt.attempt_id.isEmpty()) {
        return;
    }
    // begin() succeeds once for an attempt, however many states follow. As begun is set only after
    // that success, a failed begin() is tried again with the attempt's next state.
    if (begun != attempt.attempt_id) {
        if (!store->begin(attempt, context)) {
            fail(store->last_error(), Failure::write_failed);
            return;
        }
        begun = attempt.attempt_id;
    }
    if (!attempt.finished()) {
        return; // its row says running until it ends
    }
    if (!store->finish(attempt)) {
        fail(store->last_error(), Failure::write_failed);
        return;
    }
    if (settings.has_shared()) {
        // The attempt has ended, so no write runs: forwarded now, by a deadline.
        if (!forwarder) {
            forwarder = std::make_unique<record::Forwarder>(path, settings);
        }
        // The 2500 ms lie below the 4000 ms that ~AttemptRecording waits, so a forwarding under
        // way at shutdown has time to reach its deadline.
        const record::ForwardResult result = forwarder->forward_pending(QDeadlineTimer(2500));
        // The local row is already written, so a failed forwarding is only logged and does not
        // count as not recorded.
        if (!result.ok()) {
            qInfo().noquote() << "Shared record:" << record::kind_name(result.kind) << result.error;
        }
    }
}

// The writer gets no parent, because Qt does not move an object with a parent to another thread.
AttemptRecording::AttemptRecording(AttemptTracker* tracker, const record::Settings& settings,
                                   QObject* parent)
    : QObject(parent), writer(new RecordWriter(settings, record::record_file_path())) {
    // Queued signals copy their arguments through the meta-type system, so Failure must be
    // registered before one crosses threads.
    qRegisterMetaType<RecordWriter::Failure>();
    writer->moveToThread(&thread);
    // Qt still handles deferred deletions after finished(), so the writer is destroyed in its own
    // thread.
    connect(&thread, &QThread::finished, writer, &QObject::deleteLater);
    connect(writer, &RecordWriter::opened, this, &AttemptRecording::opened);
    connect(writer, &RecordWriter::not_recorded, this, &AttemptRecording::not_recorded);
    connect(writer, &RecordWriter::last_upgrade, this, &AttemptRecording::last_upgrade);
    // The started signal is emitted in the new thread before its event loop runs, so open() is
    // done before the first queued keep() is delivered.
    connect(&thread, &QThread::started, writer, &RecordWriter::open);
    // Queued: the writer takes each state of the attempt in order, in its own thread.
    connect(tracker, &AttemptTracker::changed, writer, &RecordWriter::keep);
    thread.setObjectName("service record");
    thread.start();
}

// The lambda holds copies of the writer pointer and both strings, not this, since it runs later in
// the other thread.
void AttemptRecording::ask_last_upgrade(const QString& serial, const QString& excluded_id) {
    // Queued behind the attempt's states: the answer knows the rows they wrote.
    QMetaObject::invokeMethod(
        writer,
        [writer = writer, serial, excluded_id] {
            writer->look_up_last_upgrade(serial, excluded_id);
        },
        Qt::QueuedConnection);
}

AttemptRecording::~AttemptRecording() {
    thread.quit();
    // What is queued is written first; a forwarding keeps to its deadline.
    thread.wait(QDeadlineTimer(4000));
}
