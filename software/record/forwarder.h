#pragma once

#include "record_settings.h"

#include <QDeadlineTimer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

// Store and forward: the rows of the local record (store.h) are the outbox of the shared
// record, a PostgreSQL table (packaging/record/shared-record-table.sql) that every bench adds
// its attempts to. A row goes once its attempt has ended; the server keeps it once however
// often it comes (its attempt id is the key). A refusal of the row itself (SQLSTATE class 23,
// a constraint, or 42, such as a bench's row-level rule) sets the row aside with its reason,
// never to be sent again unless requeued; a server that is down, silent or refuses the
// connection leaves every row pending for the next time.
namespace record {

struct ForwardResult {
    enum class Kind {
        done,        // nothing that may go is left
        deadline,    // the time ran out with rows left
        unreachable, // the server could not be reached, or stopped answering
        refused,     // the server refused the connection or the table (its reason in error)
        not_set_up,  // no shared record is set, or its setting is refused (a password)
        local_failed // the local record could not be read or written
    };
    Kind kind = Kind::done;
    int forwarded = 0; // rows the server has now (also rows it had from an earlier try)
    int set_aside = 0; // rows it refused for good in this run
    int pending = 0;   // rows left to forward, running ones included
    QString error;     // for the log: where it connects and why it failed; never a password

    bool ok() const { return kind == Kind::done; }
};

QString kind_name(ForwardResult::Kind kind); // "done", "deadline", ...

// Forwards from the record at record_path to the shared record of the settings. Used in one
// thread: the one that first calls forward_pending(), which owns its connections.
class Forwarder {
public:
    Forwarder(const QString& record_path, const Settings& settings);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // Forwards pending rows, oldest first and batch_rows at a time, until none is left or
    // the deadline passes. Returns by the deadline (or, where a connection has to be made, by
    // libpq's connect_timeout of 2 s, its least, when that is later), however the server
    // behaves: each statement runs under a statement timeout of what is left, and a server
    // that stops answering mid-way has its connection cut at the deadline. Starts no process.
    // Keeps its connection for the next call.
    ForwardResult forward_pending(QDeadlineTimer deadline);
    // Closes the connection to the server.
    void disconnect();

    static constexpr int batch_rows = 200;
    static constexpr int connect_timeout_s = 2;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// forward_pending() in a thread of its own, so that the caller never waits on the server: a
// front end starts it and goes on, and on its way out waits no longer than the deadline it
// gave. Each start() forwards once, with connections of its own.
class ForwardJob : public QObject {
    Q_OBJECT
public:
    ForwardJob(const QString& record_path, const Settings& settings, QObject* parent = nullptr);
    // Waits for a forwarding under way up to the end of its deadline.
    ~ForwardJob() override;

    // Starts forwarding with this deadline (ms from now); false while one is under way.
    bool start(int deadline_ms = 2500);
    bool is_running() const;
    // Waits for the forwarding under way, at most until the deadline; true once it has ended.
    bool wait(QDeadlineTimer deadline);
    ForwardResult result() const;

signals:
    // In the job's thread, once a forwarding has ended.
    void finished(const record::ForwardResult& result);

private:
    QString record_path;
    Settings settings;
    QThread* thread = nullptr;
    QDeadlineTimer running_until;
    struct Shared;
    std::shared_ptr<Shared> shared; // the result, written in the job's thread
};

} // namespace record

Q_DECLARE_METATYPE(record::ForwardResult)
