#include "attempt_recording.h"

#include "attempt_tracker.h"
#include "forwarder.h"
#include "store.h"

#include <QDeadlineTimer>
#include <QDebug>

RecordWriter::RecordWriter(const record::Settings& settings, QString path)
    : settings(settings), path(std::move(path)), context(record::current_context(settings)) {}

RecordWriter::~RecordWriter() = default;

void RecordWriter::open() {
    store = std::make_unique<record::Store>();
    const record::OpenStatus status = store->open(path);
    if (!status.writable()) {
        fail(status.message);
    }
}

void RecordWriter::fail(const QString& why) {
    if (failure_told) {
        return;
    }
    failure_told = true;
    qWarning().noquote() << "The attempts are not recorded:" << why;
    emit not_recorded(why);
}

void RecordWriter::keep(const upgrade::Attempt& attempt) {
    if (!store || !store->status().writable() || attempt.attempt_id.isEmpty()) {
        return;
    }
    if (begun != attempt.attempt_id) {
        if (!store->begin(attempt, context)) {
            fail(store->last_error());
            return;
        }
        begun = attempt.attempt_id;
    }
    if (!attempt.finished()) {
        return; // its row says running until it ends
    }
    if (!store->finish(attempt)) {
        fail(store->last_error());
        return;
    }
    if (settings.has_shared()) {
        // The attempt has ended, so no write runs: forwarded now, by a deadline.
        if (!forwarder) {
            forwarder = std::make_unique<record::Forwarder>(path, settings);
        }
        const record::ForwardResult result = forwarder->forward_pending(QDeadlineTimer(2500));
        if (!result.ok()) {
            qInfo().noquote() << "Shared record:" << record::kind_name(result.kind) << result.error;
        }
    }
}

AttemptRecording::AttemptRecording(AttemptTracker* tracker, const record::Settings& settings,
                                   QObject* parent)
    : QObject(parent), writer(new RecordWriter(settings, record::record_file_path())) {
    writer->moveToThread(&thread);
    connect(&thread, &QThread::finished, writer, &QObject::deleteLater);
    connect(&thread, &QThread::started, writer, &RecordWriter::open);
    // Queued: the writer takes each state of the attempt in order, in its own thread.
    connect(tracker, &AttemptTracker::changed, writer, &RecordWriter::keep);
    thread.setObjectName("service record");
    thread.start();
}

AttemptRecording::~AttemptRecording() {
    thread.quit();
    // What is queued is written first; a forwarding keeps to its deadline.
    thread.wait(QDeadlineTimer(4000));
}
