#pragma once

#include "attempt.h"
#include "context.h"
#include "record_settings.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

class AttemptTracker;

namespace record {
class Forwarder;
class Store;
} // namespace record

// Writes the window's attempts into the service record, in a thread of its own: no SQL and no
// network on the GUI thread. A running row as soon as an attempt begins (before its unit is read),
// the row again when it ends; then the pending rows are forwarded to the shared record by a
// deadline. A record that cannot be written costs no upgrade: it is logged, once.
class RecordWriter : public QObject {
    Q_OBJECT
public:
    RecordWriter(const record::Settings& settings, QString path);
    ~RecordWriter() override;

public slots:
    void open();
    void keep(const upgrade::Attempt& attempt);

signals:
    // The attempts are not kept, and why (for the log and the user).
    void not_recorded(const QString& why);

private:
    void fail(const QString& why);

    record::Settings settings;
    QString path;
    record::Context context;
    std::unique_ptr<record::Store> store;
    std::unique_ptr<record::Forwarder> forwarder;
    QString begun; // the attempt whose row exists
    bool failure_told = false;
};

// The writer's thread, started for the tracker's attempts; stopped, and waited for no longer than
// a forwarding's deadline, when it is destroyed.
class AttemptRecording : public QObject {
    Q_OBJECT
public:
    AttemptRecording(AttemptTracker* tracker, const record::Settings& settings,
                     QObject* parent = nullptr);
    ~AttemptRecording() override;

private:
    QThread thread;
    RecordWriter* writer; // lives in thread; deleted when it ends
};
