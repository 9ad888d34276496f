/*
 * Upgrades many units side by side, one thread for each, until a count, an idle time, a signal or
 * a fault stops it. A change on the bus starts a listing on a thread of its own; listed() compares
 * it with the known units, queues the new ones and start() runs each through run_unit(). The
 * listing and unit threads hand their results back by queued calls, so the units, the queue and
 * the ends change on the bench's thread alone. After a stop, units already running are still
 * finished, and end_if_done() then tells the summary. run_bench() makes the checks that come
 * before all this.
 */
#include "bench.h"

#include "exit_status.h"
#include "fault_reasons.h"
#include "files.h"
#include "interruption.h"
#include "plain_reporter.h"
#include "unit_choice.h"
#include "unit_lock.h"
#include "working_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace cli {

namespace {

// How often the bench looks for a noted stop signal.
constexpr int signal_look_ms = 50;

// Passes a unit's events on with its serial, as `upgrade --json` reports them, and keeps what
// the unit's line needs. Its finished event is the bench's own, told once the attempt is known.
class UnitReporter : public Reporter {
public:
    using WriteTold = std::function<void(bool writing)>;
    // told_writing is called on the thread that reports the events, which for a unit is its own
    // thread, not the bench's.
    UnitReporter(const QString& serial, BenchOutput& output, WriteTold told_writing)
        : serial_(serial), output_(output), told_writing_(std::move(told_writing)) {}
    // A run that ends with its write still marked as going is told as over here; otherwise the
    // bench's number of running writes would stay above zero and hold back forwarding.
    ~UnitReporter() override { write_over(); }

    void report(const Event& event) override {
        const QJsonObject& facts = event.facts;
        // A write runs from its start to the next event other than its progress.
        if (event.kind == EventKind::write_started && !writing_) {
            writing_ = true;
            told_writing_(true);
        } else if (event.kind != EventKind::progress && event.kind != EventKind::stop_pending) {
            write_over();
        }
        switch (event.kind) {
        case EventKind::unit_read:
            // Only the first read is kept here, as revision_before comes from it and a read after
            // the write must not replace it.
            if (first_read_.isEmpty()) {
                first_read_ = facts;
            }
            last_read_ = facts;
            break;
        case EventKind::error:
            error_ = facts;
            break;
        case EventKind::finished:
            return;
        default:
            break;
        }
        QJsonObject with_serial = facts;
        if (!with_serial.contains("serial")) {
            with_serial.insert("serial", serial_);
        }
        output_.event(event_name(event.kind), with_serial);
    }

    QJsonObject first_read_;
    QJsonObject last_read_;
    QJsonObject error_;

private:
    void write_over() {
        if (writing_) {
            writing_ = false;
            told_writing_(false);
        }
    }

    QString serial_;
    BenchOutput& output_;
    WriteTold told_writing_;
    bool writing_ = false;
};

// The faults that are the computer's, not the unit's: no unit can be upgraded while they last.
bool is_computers_fault(const QString& reason) {
    // Compared by name, because a UnitEnd carries its reason as text. A reason in this list makes
    // ended() stop the whole bench and not just close the one unit.
    static const QStringList computers{reason_name(ErrorReason::disk_full),
                                       reason_name(ErrorReason::file_unwritable),
                                       reason_name(ErrorReason::working_files_missing),
                                       reason_name(ErrorReason::image_not_proven),
                                       reason_name(ErrorReason::tool_not_proven),
                                       reason_name(ErrorReason::setup_failed),
                                       reason_name(ErrorReason::access_denied)};
    return computers.contains(reason);
}

// Worst first: access denied and the other faults of the computer, a differing flash, a unit
// written that did not come back, no unit (busy, two with one serial), a unit that cannot be
// upgraded here.
int severity(int status) {
    // The numbers serve only for comparison. A status not listed gets 1, so it still outweighs
    // done but gives way to every listed failure: ends of no_unit (3) and verify_differs (5) make
    // verify_differs the bench's status.
    switch (status) {
    case access_denied:
        return 7;
    case transfer_failed:
        return 6;
    case verify_differs:
        return 5;
    case written_unverified:
        return 4;
    case no_unit:
        return 3;
    case not_upgradable:
        return 2;
    case done:
        return 0;
    default:
        return 1;
    }
}

// Runs on the unit's own thread, start to end. It turns the bench's options into those of a single
// upgrade of this serial, lets Sequence do the work and gathers the UnitEnd from the attempt and
// from what the reporter kept.
UnitEnd run_unit(const Options& bench_options, const SequenceSetup& setup,
                 const record::Settings& settings, const QString& serial, const QString& path,
                 BenchOutput& output, const UnitReporter::WriteTold& told_writing,
                 upgrade::Attempt* attempt) {
    Options options = bench_options;
    options.subcommand = Subcommand::upgrade;
    options.serial = serial;
    UnitReporter reporter(serial, output, told_writing);
    QElapsedTimer clock;
    clock.start();
    RunningRow running(settings);
    // The setup is shared by all unit threads, so the observer goes into a copy: each thread has
    // its own RunningRow.
    SequenceSetup unit_setup = setup;
    unit_setup.observer = &running;
    Sequence sequence(options, unit_setup, reporter);
    UnitEnd end;
    end.exit_status = sequence.run();
    end.duration_ms = clock.elapsed();
    end.ended_at = QDateTime::currentDateTime();
    *attempt = sequence.attempt();
    end.serial = serial;
    end.path = attempt->usb_path.isEmpty() ? path : attempt->usb_path;
    // An attempt without a serial never reached a unit, so its id is not shown; ended() makes the
    // same test before it records.
    end.attempt_id = attempt->serial.isEmpty() ? QString() : attempt->attempt_id;
    end.product_name = reporter.first_read_["product_name"].toString();
    end.revision_before = reporter.first_read_["firmware_revision"].toString();
    // Unknown after a write that was not read back; unchanged when nothing was written.
    end.revision_after = attempt->revision_after;
    if (end.revision_after.isEmpty() && !attempt->write) {
        end.revision_after = end.revision_before;
    }
    end.error = reporter.error_;
    end.reason = reporter.error_["reason"].toString();
    end.verdict = upgrade::outcome_name(attempt->outcome);
    if (end.verdict.isEmpty()) {
        // No attempt was made at a unit: the listing of its serial showed none, or two.
        end.verdict =
            end.reason == reason_name(ErrorReason::several_units) ? "duplicate_serial" : end.reason;
    }
    return end;
}

QJsonObject end_facts(const UnitEnd& end) {
    return {{"serial", end.serial},           {"path", end.path},
            {"exit_status", end.exit_status}, {"verdict", end.verdict},
            {"attempt_id", end.attempt_id},   {"duration_ms", double(end.duration_ms)}};
}

} // namespace

Bench::Bench(const Options& options, const SequenceSetup& setup, BenchOutput& output,
             AttemptRecord& record, BusWatch& watch, const record::Settings& settings)
    : options_(options), setup_(setup), output_(output), record_(record), watch_(watch),
      settings_(settings) {
    // Without a kept record and a shared one there is nothing to forward, and forwarding_ stays
    // null; forward_if_idle() and finish_forwarding() both check for that.
    if (settings_.keep && settings_.has_shared()) {
        forwarding_ = std::make_unique<record::ForwardJob>(record::record_file_path(), settings_);
        // Rows recorded while it ran go with the next one.
        connect(forwarding_.get(), &record::ForwardJob::finished, this, &Bench::forward_if_idle,
                Qt::QueuedConnection);
    }
    connect(&watch_, &BusWatch::changed, this, &Bench::bus_changed);
    connect(&signal_timer_, &QTimer::timeout, this, &Bench::look_for_signal);
    idle_timer_.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, which for an idle time of 600 s
    // would be 30 s.
    idle_timer_.setTimerType(Qt::PreciseTimer);
    connect(&idle_timer_, &QTimer::timeout, this, &Bench::idle_passed);
}

Bench::~Bench() {
    // The threads use this object, its output and its settings, so they must have ended before any
    // of it goes. Deleting a QThread that still runs would also abort the program.
    for (auto& [serial, thread] : threads_) {
        thread->wait();
        delete thread;
    }
    if (lister_) {
        lister_->wait();
        delete lister_;
    }
}

int Bench::running() const {
    // A thread counts until ended() has collected it, so a unit whose work is over but whose
    // result is still on its way to the bench's thread holds its place.
    return int(threads_.size());
}

int Bench::run() {
    signal_timer_.start(signal_look_ms);
    if (options_.idle_exit_seconds > 0) {
        idle_timer_.start(options_.idle_exit_seconds * 1000);
    }
    show_counts();
    // Listed once before the loop, so that units already plugged in are found without a change on
    // the bus.
    list_bus();
    QEventLoop loop;
    while (!ended_) {
        // The signal timer fires every 50 ms, so this wait returns regularly even when nothing
        // happens on the bus.
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return exit_status_;
}

void Bench::bus_changed(const QString& action, const QString& usb_path) {
    // A unit that has its outcome and leaves is done with at once: plugged in again right
    // away, before a listing could miss it, it is a new attempt.
    if (action == "remove" && !usb_path.isEmpty()) {
        for (auto unit = units_.begin(); unit != units_.end();) {
            const Unit::State state = unit->second.state;
            // A running unit keeps its entry even when it drops off the bus. Without the entry the
            // next listing would take its serial as new, and start() would put a second thread
            // over the first in threads_.
            const bool settled = state != Unit::State::running && state != Unit::State::queued;
            if (settled && unit->second.paths.contains(usb_path)) {
                unit = units_.erase(unit);
            } else {
                ++unit;
            }
        }
    }
    list_bus();
}

void Bench::list_bus() {
    if (ended_ || (stopping_ && running() == 0)) {
        return;
    }
    // Any number of changes during one listing lead to a single further one. Without it, a unit
    // plugged in after the scan had looked would stay unseen until the next change.
    if (lister_) {
        relist_ = true; // once this listing is in, another one
        return;
    }
    // The number is taken when the listing begins, not when its result arrives, so that listed()
    // can tell whether it may show a state older than a unit's end.
    const quint64 listing = ++listings_begun_;
    lister_ = QThread::create([this, listing] {
        const DFU::ScanResult scan = DFU::make_scan();
        QMetaObject::invokeMethod(
            this, [this, scan, listing] { listed(scan, listing); }, Qt::QueuedConnection);
    });
    lister_->start();
}

void Bench::listed(const DFU::ScanResult& scan, quint64 listing) {
    // The queued result can arrive just before the thread has finished, so it is waited for before
    // it is deleted.
    lister_->wait();
    delete lister_;
    lister_ = nullptr;
    // These issues would meet every unit alike, so they stop the bench. The early return skips
    // end_if_done(); the next tick of look_for_signal() calls it.
    if (upgrade::is_computers_listing_issue(scan.issue) ||
        scan.issue == DFU::ListingIssue::access_denied) {
        const ErrorReason reason = reason_for(scan.issue, false);
        fault(reason_name(reason),
              PlainReporter(stdout, stderr, false)
                  .text({EventKind::error, {{"reason", reason_name(reason)}}}),
              exit_status_for(reason));
        return;
    }
    // A failed listing says nothing about which units are there, so the known ones stay as they
    // are until another listing.
    if (scan.issue != DFU::ListingIssue::list_failed) {
        // A unit without a usable serial ends the listing's parse: the units after it are
        // not shown, which is no proof that they left.
        const bool whole = scan.issue != DFU::ListingIssue::unready_unit;
        std::map<QString, QStringList> shown;
        for (const DFU::DeviceItem& device : scan.devices) {
            shown[device.serial] << device.path;
        }
        for (auto unit = units_.begin(); unit != units_.end();) {
            const Unit& known = unit->second;
            const bool settled =
                known.state != Unit::State::running && known.state != Unit::State::queued;
            const auto seen = shown.find(unit->first);
            const bool gone = seen == shown.end() && whole;
            // Shown on another port than where it ended: it was unplugged and plugged again.
            const bool moved = seen != shown.end() && seen->second != known.paths;
            // Only a listing begun after the unit's end can prove that it left or moved. If a unit
            // ends while listing 5 runs, ended_in is 5: listing 5 is ignored for it, and listing 6
            // is the first that can forget it.
            if (settled && listing > known.ended_in && (gone || moved)) {
                unit = units_.erase(unit);
            } else if (known.state == Unit::State::queued && gone) {
                // The queue and units_ must lose the serial together. Left in the queue, it would
                // make start() create a blank entry and run a unit without a path.
                queue_.erase(std::remove(queue_.begin(), queue_.end(), unit->first), queue_.end());
                unit = units_.erase(unit);
            } else {
                ++unit;
            }
        }
        for (const auto& [serial, paths] : shown) {
            // A known serial is passed over, so a finished unit that stays plugged in is not
            // upgraded again.
            if (units_.count(serial) == 0 && !stopping_) {
                take(serial, paths);
            }
        }
    }
    if (relist_) {
        relist_ = false;
        list_bus();
    }
    start_queued();
    end_if_done();
}

void Bench::take(const QString& serial, const QStringList& paths) {
    Unit& unit = units_[serial];
    unit.paths = paths;
    // Two units with one serial cannot be told apart by serial, so neither is started. When one of
    // them leaves, the next listing shows other paths than those kept here, the entry is dropped
    // and the remaining unit is taken as new.
    if (paths.size() > 1) {
        unit.state = Unit::State::duplicate;
        unit.ended_in = listings_begun_;
        tell_duplicate(serial, paths);
        return;
    }
    // An empty list of ports lets every port through. A skipped unit gets no end, so it counts
    // neither towards --count nor in the summary.
    if (!options_.ports.isEmpty() && !options_.ports.contains(paths.front())) {
        unit.state = Unit::State::skipped;
        unit.ended_in = listings_begun_;
        output_.event("unit_skipped", {{"serial", serial},
                                       {"path", paths.front()},
                                       {"ports", QJsonArray::fromStringList(options_.ports)}});
        output_.line(skipped_text(serial, paths.front(), options_.ports));
        return;
    }
    unit.state = Unit::State::queued;
    queue_.push_back(serial);
    // A queued unit is work to do, so the idle time stops; ended() starts it afresh once nothing
    // runs or waits.
    idle_timer_.stop();
}

void Bench::tell_duplicate(const QString& serial, const QStringList& paths) {
    output_.event("duplicate_serial",
                  {{"serial", serial}, {"paths", QJsonArray::fromStringList(paths)}});
    // Each path gets an end of its own, so a pair sharing a serial adds two failed ends to the
    // counts and towards --count.
    for (const QString& path : paths) {
        UnitEnd end;
        end.serial = serial;
        end.path = path;
        end.verdict = "duplicate_serial";
        end.reason = reason_name(ErrorReason::several_units);
        end.exit_status = no_unit;
        end.ended_at = QDateTime::currentDateTime();
        output_.event("finished", end_facts(end));
        add_end(end);
    }
}

void Bench::add_end(const UnitEnd& end) {
    ends_.push_back(end);
    output_.line(unit_end_text(end));
    // Failed ends count as well as good ones. The check of stopping_ keeps the stop from being
    // told twice, as when --count is 1 and a duplicate serial adds two ends in a row.
    if (options_.count > 0 && int(ends_.size()) >= options_.count && !stopping_) {
        stop({{"reason", "count"}, {"count", options_.count}});
    }
}

void Bench::start_queued() {
    // A jobs value of 0 sets no limit on the units running at once.
    while (!stopping_ && !queue_.empty() && (options_.jobs == 0 || running() < options_.jobs)) {
        // No more units than --count still needs.
        if (options_.count > 0 && int(ends_.size()) + running() >= options_.count) {
            // With --count 8, 6 ends and 2 units running, a ninth unit stays queued. Should one of
            // the two prove to have left before its turn, it adds no end, 6 + 1 is below 8, and
            // the queued one starts.
            break;
        }
        const QString serial = queue_.front();
        queue_.pop_front();
        start(serial);
    }
    show_counts();
}

void Bench::start(const QString& serial) {
    Unit& unit = units_[serial];
    unit.state = Unit::State::running;
    const QString path = unit.paths.value(0);
    // The serial and path are captured by value because the entry in units_ belongs to the bench's
    // thread. The result goes back by a queued call for the same reason.
    QThread* thread = QThread::create([this, serial, path] {
        upgrade::Attempt attempt;
        const UnitEnd end = run_unit(
            options_, setup_, settings_, serial, path, output_,
            [this](bool writing) { tell_writing(writing); }, &attempt);
        QMetaObject::invokeMethod(
            this, [this, end, attempt] { ended(end, attempt); }, Qt::QueuedConnection);
    });
    threads_[serial] = thread;
    idle_timer_.stop();
    thread->start();
}

void Bench::ended(const UnitEnd& end, const upgrade::Attempt& attempt) {
    const auto thread = threads_.find(end.serial);
    // The result is posted from inside the thread, so the thread may still be ending. Erasing its
    // entry lowers running(), which frees the place that start_queued() fills below.
    thread->second->wait();
    delete thread->second;
    threads_.erase(thread);

    if (end.reason == reason_name(ErrorReason::unit_not_found)) {
        // It left before its turn came: nothing was done, and plugged in again it is new.
        units_.erase(end.serial);
    } else {
        Unit& unit = units_[end.serial];
        unit.state = end.verdict == "duplicate_serial" ? Unit::State::duplicate : Unit::State::done;
        // The path where the unit ended replaces the one it was found on; a later listing that
        // shows it elsewhere means it was plugged in again.
        unit.paths = QStringList{end.path};
        unit.ended_in = listings_begun_;
        output_.event("finished", end_facts(end));
        add_end(end);
        if (!attempt.attempt_id.isEmpty() && !attempt.serial.isEmpty()) {
            // The attempt is stored after its end is told. A record that fails here stops the
            // bench, as later attempts could not be kept either; the units already running still
            // finish.
            const QString why = record_.add(attempt);
            if (!why.isEmpty()) {
                fault("record_unwritable", record_unwritable_text(record_.where(), why),
                      start_failed);
            } else {
                forward_wanted_ = true;
            }
        }
        if (is_computers_fault(end.reason)) {
            fault(end.reason,
                  PlainReporter(stdout, stderr, false).text({EventKind::error, end.error}),
                  end.exit_status);
        }
    }
    if (options_.idle_exit_seconds > 0 && running() == 0 && queue_.empty()) {
        idle_timer_.start(options_.idle_exit_seconds * 1000);
    }
    start_queued();
    forward_if_idle();
    end_if_done();
}

void Bench::tell_writing(bool writing) {
    // Called on the units' threads, so forwarding is not started from here but asked for by a
    // queued call. With two writes running, the end of the first leaves 1 and does nothing; the
    // end of the second reaches 0 and asks.
    if (writing) {
        ++writes_running_;
    } else if (--writes_running_ == 0) {
        QMetaObject::invokeMethod(this, &Bench::forward_if_idle, Qt::QueuedConnection);
    }
}

void Bench::forward_if_idle() {
    // Forwarding waits until no unit is being written and no earlier job runs. A reason to wait is
    // not lost: forward_wanted_ stays set, and the last write's end or the job's finished signal
    // leads back here.
    if (!forwarding_ || !forward_wanted_ || writes_running_ > 0 || forwarding_->is_running()) {
        return;
    }
    // Cleared before the start, so that a row recorded while the job runs sets it again and gets a
    // job of its own.
    forward_wanted_ = false;
    forwarding_->start(forward_deadline_ms);
}

void Bench::finish_forwarding() {
    if (!forwarding_) {
        return;
    }
    // The event loop has been left by now, so the job is waited for directly. With a second job
    // for rows that came in meanwhile, this takes two deadlines at most.
    forwarding_->wait(QDeadlineTimer(forward_deadline_ms));
    // A server that could not be reached a moment ago is not waited for twice.
    const record::ForwardResult::Kind last = forwarding_->result().kind;
    if (last == record::ForwardResult::Kind::unreachable ||
        last == record::ForwardResult::Kind::refused) {
        return;
    }
    if (forward_wanted_ && forwarding_->start(forward_deadline_ms)) {
        forward_wanted_ = false;
        forwarding_->wait(QDeadlineTimer(forward_deadline_ms));
    }
}

void Bench::look_for_signal() {
    const int noted = interruption_signal();
    // Only the first signal is taken; a later one changes neither the stop nor the exit status.
    if (noted != 0 && signal_ == 0) {
        signal_ = noted;
        stop({{"reason", "signal"}, {"signal", noted}, {"seconds", options_.wait_seconds}});
    }
    // Tried at every tick, which also completes a stop made where end_if_done() is not called, as
    // after a fault in listed().
    end_if_done();
}

void Bench::idle_passed() {
    if (running() == 0 && queue_.empty() && !stopping_) {
        stop({{"reason", "idle"}, {"seconds", options_.idle_exit_seconds}});
        end_if_done();
    }
}

void Bench::stop(const QJsonObject& why) {
    stopping_ = true;
    // Queued units are forgotten without an end, so they do not appear in the summary. Running
    // ones keep their entries and are finished.
    for (const QString& serial : queue_) {
        units_.erase(serial);
    }
    queue_.clear();
    output_.event("stopping", why);
    output_.line(stopping_text(why));
}

void Bench::fault(const QString& reason, const QString& detail, int status) {
    // The status is raised even when the bench is already stopping, so a worse fault from a unit
    // still running decides the exit status, while the stop itself is told only for the first.
    if (severity(status) > severity(fault_status_)) {
        fault_status_ = status;
    }
    if (!stopping_) {
        QString text = detail;
        // The detail becomes part of the stopping line, so the program's name in front of it is
        // taken off.
        text.remove(QRegularExpression("^velanto-upgrade-cli: "));
        stop({{"reason", "fault"}, {"fault", reason}, {"detail", text}});
    }
}

void Bench::show_counts() {
    BenchCounts counts;
    for (const UnitEnd& end : ends_) {
        (end.good() ? counts.verified : counts.failed) += 1;
    }
    // Units being upgraded count as waiting too, until they have an end.
    counts.waiting = running() + int(queue_.size());
    output_.counts(counts);
}

void Bench::end_if_done() {
    // Called from several places; ended_ lets the summary through once, and running units hold it
    // back.
    if (ended_ || !stopping_ || running() > 0) {
        return;
    }
    if (lister_) {
        // Only waited for here; the destructor deletes the thread if its result is not handled any
        // more.
        lister_->wait();
    }
    ended_ = true;
    signal_timer_.stop();
    idle_timer_.stop();
    int worst = fault_status_;
    for (const UnitEnd& end : ends_) {
        if (severity(end.exit_status) > severity(worst)) {
            worst = end.exit_status;
        }
    }
    // A signal decides the exit status even when units failed: with SIGINT, which is 2, it is
    // interrupted_base + 2. Otherwise the most severe of the faults and the ends is taken.
    exit_status_ = signal_ != 0 ? interrupted_base + signal_ : worst;

    QJsonObject counts;
    QJsonArray units;
    for (const UnitEnd& end : ends_) {
        // A verdict not yet in the object reads as 0, so two ends of duplicate_serial leave it at
        // 2.
        counts.insert(end.verdict, counts[end.verdict].toInt() + 1);
        units.append(QJsonObject{{"serial", end.serial},
                                 {"path", end.path},
                                 {"verdict", end.verdict},
                                 {"exit_status", end.exit_status},
                                 {"attempt_id", end.attempt_id}});
    }
    output_.end_counts();
    output_.event("summary", {{"counts", counts}, {"units", units}, {"exit_status", exit_status_}});
    output_.line(summary_text(
        ends_, QCoreApplication::translate("cli::Bench", "Exit status %1.").arg(exit_status_)));
}

int run_bench(const Options& options, const record::Settings& settings) {
    BenchOutput output(stdout, stderr, options.json, ::isatty(STDOUT_FILENO) == 1);
    // Each refusal ends with an error and a finished event and its own status, before any
    // bench_started event, so a reader of the events sees that no unit was touched.
    const auto refuse = [&](const QString& reason, const QJsonObject& facts, const QString& text,
                            int status) {
        QJsonObject all = facts;
        all.insert("reason", reason);
        output.event("error", all);
        output.event("finished", {{"exit_status", status}});
        output.error_line(text);
        return status;
    };

    // One bench on the machine: the lock folder is the units' own, shared by every user.
    const std::unique_ptr<support::UnitLock> lock =
        support::UnitLock::named(support::bench_lock_name());
    if (!lock->try_lock()) {
        const qint64 holder = lock->holder_pid();
        return refuse("bench_busy", {{"holder_pid", double(holder)}, {"path", lock->path()}},
                      other_bench_text(holder, lock->path()), no_unit);
    }

    const QString problem = prepare_working_directory(options.simulator);
    if (!problem.isEmpty()) {
        return refuse(
            reason_name(ErrorReason::setup_failed), {{"detail", problem}},
            PlainReporter(stdout, stderr, false)
                .text({EventKind::error,
                       {{"reason", reason_name(ErrorReason::setup_failed)}, {"detail", problem}}}),
            start_failed);
    }
    const std::unique_ptr<AttemptRecord> record = make_attempt_record(settings);
    // Opened before any unit is looked for: unlike a single upgrade, which goes on without its
    // record, the bench refuses to begin when it cannot keep one.
    const QString unwritable = record->open();
    if (!unwritable.isEmpty()) {
        return refuse("record_unwritable", {{"record", record->where()}, {"detail", unwritable}},
                      record_unwritable_text(record->where(), unwritable), start_failed);
    }

    SequenceSetup setup;
    setup.desired_image_path = Files::working_path(Files::desired_FW_fileName_bin);
    setup.upload_path = Files::working_path(Files::uploaded_FW_fileName_bin);
    setup.desired = DFU::desired_firmware();
    setup.origin = upgrade::Origin::bench;
    setup.finish_after_write = true;

    QString name = qEnvironmentVariable("VELANTO_BENCH");
    if (name.isEmpty()) {
        name = QSysInfo::machineHostName();
    }
    const std::unique_ptr<BusWatch> watch = make_bus_watch();
    const QString method = method_name(watch->method());
    output.event("bench_started",
                 {{"bench", name},
                  {"detection", method},
                  {"record", record->where()},
                  {"desired_revision", setup.desired.revision},
                  {"desired_product_name", setup.desired.info.product.product_name()},
                  {"desired_product_type", int(setup.desired.info.product.raw_type)},
                  {"desired_sha256", QString::fromLatin1(setup.desired.sha256)},
                  {"jobs", options.jobs},
                  {"ports", QJsonArray::fromStringList(options.ports)}});
    // [record] keep=false: "none", in the user's language on the plain line.
    output.line(bench_header_text(
        name, setup.desired, method,
        settings.keep ? record->where() : QCoreApplication::translate("cli::Bench", "none")));

    // Declared last and so destroyed first: its destructor waits for the threads, which still use
    // the output and the setup above.
    Bench bench(options, setup, output, *record, *watch, settings);
    const int status = bench.run();
    // The summary and the exit status are settled by now, so a slow or failed forwarding delays
    // the exit but does not change the result.
    bench.finish_forwarding();
    return status;
}

} // namespace cli
