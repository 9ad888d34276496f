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
    // Why attempts are not kept, as the window words it.
    enum class Failure {
        unwritable,   // this user may not write the file, or it cannot be made or opened
        newer,        // made by a later version of the tool: read, never written
        damaged,      // not an SQLite file, a damaged one, or one of something else
        write_failed, // bringing it up to date, or writing a row, failed
    };
    Q_ENUM(Failure)

    RecordWriter(const record::Settings& settings, QString path);
    ~RecordWriter() override;

public slots:
    void open();
    void keep(const upgrade::Attempt& attempt);
    // The last upgrade of the unit with this serial, passing over the attempt excluded_id
    // (the one under way); answered by last_upgrade(). Queued after keep(), it reads what
    // keep() wrote.
    void look_up_last_upgrade(const QString& serial, const QString& excluded_id);

signals:
    // The record was opened: whether attempts can be written into it.
    void opened(bool writable);
    // The attempts are not kept, and why (for the log and the user); told once.
    void not_recorded(const QString& why, RecordWriter::Failure failure);
    // The unit's last upgrade and the bench that made it; an attempt with an empty id when the
    // record knows none (or cannot be read).
    void last_upgrade(const QString& serial, const upgrade::Attempt& attempt, const QString& bench);

private:
    void fail(const QString& why, Failure failure);

    record::Settings settings;
    QString path;
    record::Context context;
    std::unique_ptr<record::Store> store;
    std::unique_ptr<record::Forwarder> forwarder;
    QString begun; // the attempt whose row exists
    bool failure_told = false;
};

// The writer's thread, started for the tracker's attempts; stopped, and waited for no longer than
// a forwarding's deadline, when it is destroyed. Its signals repeat the writer's in the thread
// it was made in: connected before the writer starts, so that nothing the writer tells before
// the window has wired itself is lost.
class AttemptRecording : public QObject {
    Q_OBJECT
public:
    AttemptRecording(AttemptTracker* tracker, const record::Settings& settings,
                     QObject* parent = nullptr);
    ~AttemptRecording() override;

    // Asks the writer's thread for the unit's last upgrade; last_upgrade() answers.
    void ask_last_upgrade(const QString& serial, const QString& excluded_id);

signals:
    void opened(bool writable);
    void not_recorded(const QString& why, RecordWriter::Failure failure);
    void last_upgrade(const QString& serial, const upgrade::Attempt& attempt, const QString& bench);

private:
    QThread thread;
    RecordWriter* writer; // lives in thread; deleted when it ends
};
