#pragma once

#include "attempt_record.h"
#include "bench_lines.h"
#include "bench_watch.h"
#include "cli_options.h"
#include "forwarder.h"
#include "record_settings.h"
#include "scan.h"
#include "sequence.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class QThread;

namespace cli {

// A technician's bench: every unit plugged in is upgraded as `upgrade` does it, each in a
// thread of its own and side by side, once per plug. After its outcome nothing touches a unit
// until it has left the bus; plugged in again, it is a new attempt. Runs until a signal,
// --count or --idle-exit stops it, or a fault of the computer ends it.
//
// With a shared record set, the attempts recorded are forwarded to it after each unit's end,
// in a thread of their own and by a deadline, once no write runs on any unit: a forwarding is
// never begun while a unit is written, and neither the units nor the exit status wait for it.
class Bench : public QObject {
    Q_OBJECT
public:
    Bench(const Options& options, const SequenceSetup& setup, BenchOutput& output,
          AttemptRecord& record, BusWatch& watch, const record::Settings& settings);
    ~Bench() override;

    // Lists the bus at once (units attached already are taken), runs until stopped; the
    // summary's exit status.
    int run();
    // On the way out: the forwarding under way, then one of what is left, each waited for no
    // longer than its deadline.
    void finish_forwarding();

    static constexpr int forward_deadline_ms = 2500;

private:
    struct Unit {
        enum class State { queued, running, done, skipped, duplicate };
        State state = State::queued;
        QStringList paths;    // where the last listing showed it
        quint64 ended_in = 0; // the listings begun before its end; a listing begun
                              // earlier may predate its return and is no proof it left
    };

    void bus_changed(const QString& action, const QString& usb_path);
    void list_bus();
    void listed(const DFU::ScanResult& scan, quint64 listing);
    void take(const QString& serial, const QStringList& paths);
    void start_queued();
    void start(const QString& serial);
    void ended(const UnitEnd& end, const upgrade::Attempt& attempt);
    void tell_duplicate(const QString& serial, const QStringList& paths);
    void add_end(const UnitEnd& end);
    void look_for_signal();
    void idle_passed();
    void stop(const QJsonObject& why);
    void fault(const QString& reason, const QString& detail, int status);
    void end_if_done();
    int running() const;
    void show_counts();
    // A unit's write began (true) or ended (false); in the unit's thread.
    void tell_writing(bool writing);
    void forward_if_idle();

    const Options& options_;
    const SequenceSetup& setup_;
    BenchOutput& output_;
    AttemptRecord& record_;
    BusWatch& watch_;
    const record::Settings& settings_;

    std::atomic<int> writes_running_{0};
    std::unique_ptr<record::ForwardJob> forwarding_; // set when a shared record is
    bool forward_wanted_ = false;                    // attempts recorded since the last start

    std::map<QString, Unit> units_; // by serial
    std::deque<QString> queue_;
    std::map<QString, QThread*> threads_;
    std::vector<UnitEnd> ends_;

    QThread* lister_ = nullptr;
    bool relist_ = false;
    quint64 listings_begun_ = 0;

    bool stopping_ = false;
    int signal_ = 0;
    int fault_status_ = 0;
    QTimer signal_timer_;
    QTimer idle_timer_;
    int exit_status_ = 0;
    bool ended_ = false;
};

// The whole bench subcommand after the options are read: its lock, the working files, the
// record, the header, the bench and its summary. The exit status.
int run_bench(const Options& options, const record::Settings& settings);

} // namespace cli
