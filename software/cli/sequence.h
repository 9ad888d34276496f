#pragma once

#include "attempt.h"
#include "carried_files.h"
#include "cli_options.h"
#include "desired_firmware.h"
#include "device_info.h"
#include "events.h"
#include "exit_status.h"
#include "unit_choice.h"
#include "unit_verdict.h"

#include <QJsonObject>

namespace cli {

// Told of the attempt an upgrade or verify makes at its unit (the service record keeps it).
class AttemptObserver {
public:
    virtual ~AttemptObserver() = default;
    // The unit is found and is about to be read, before anything is written to it.
    virtual void attempt_begun(const upgrade::Attempt& attempt) = 0;
    // The attempt has its outcome; before the run's finished event. Also for an attempt that
    // ended before it began (its unit busy).
    virtual void attempt_ended(const upgrade::Attempt& attempt) = 0;
};

// What the service record remembers of a unit, asked when the unit is judged.
class UnitMemorySource {
public:
    virtual ~UnitMemorySource() = default;
    virtual upgrade::UnitMemory memory_of(const QString& serial) = 0;
};

// Where the working files are and how often the wait for a returning unit lists the bus.
struct SequenceSetup {
    QString desired_image_path;
    QString upload_path;
    DFU::DesiredFirmware desired;
    int return_poll_ms = 500;
    upgrade::Origin origin = upgrade::Origin::cli; // of the attempt an upgrade or verify makes
    AttemptObserver* observer = nullptr;           // not owned; none: nobody is told
    UnitMemorySource* memory = nullptr;            // not owned; none: nothing is remembered
    // A stop signal that comes once the write has begun does not end the run: the unit is
    // waited for and verified all the same (a bench's stop). Otherwise the run stops right
    // after the write.
    bool finish_after_write = false;
};

// One linear run of a subcommand: list, select and lock the unit, read, judge, write, wait
// for the unit, verify. Reports each step; returns the exit status.
class Sequence {
public:
    Sequence(const Options& options, const SequenceSetup& setup, Reporter& reporter)
        : options_(options), setup_(setup), reporter_(reporter), locker_(setup.origin) {}

    int run();

    // The attempt that upgrade and verify make, filled as the run goes; finished once run()
    // returns (its outcome stays none when no unit was found to make it at).
    const upgrade::Attempt& attempt() const { return attempt_; }

private:
    struct Reading {
        bool ok = false;
        DFU::DeviceInfo info;
        upgrade::UnitJudgment judgment;
        int failure_status = 0; // the exit status when !ok
    };

    int list();
    int drive_one_unit();
    int upgrade(const DFU::DeviceItem& unit, const Reading& reading);
    int write_and_return(const DFU::DeviceItem& unit, DFU::DeviceItem* returned);
    // Writes, waits for the unit, reads and judges it again, and verifies it.
    int write_read_and_verify(const DFU::DeviceItem& unit);
    // differs: set when the read-back succeeded and found other bytes.
    int verify(const DFU::DeviceItem& unit, bool* differs = nullptr);
    QString upload_path_of(const DFU::DeviceItem& unit) const;

    Reading read(const DFU::DeviceItem& unit, EventKind kind);
    // The exit status for a verdict that forbids writing and comparing; done otherwise.
    int refuse_unless_upgradable(const DFU::DeviceItem& unit, const Reading& reading);
    DFU::RunOptions transfer_options(bool stoppable);

    int fail(ErrorReason reason, int status, const QJsonObject& facts = {});
    // Reports a failed dfu-util run by whose fault it was; `units_reason` is the unit's own.
    int fail_run(ErrorReason units_reason, const DFU::CommandResult& run, const QJsonObject& facts);
    // The working image is not the carried one: nothing is written (step "write") or
    // compared (step "verify").
    int image_not_proven(const DFU::DeviceItem& unit, Files::Proof proof, const QString& step);
    int stop_if_interrupted();
    // The signal that stops this run now: 0 while none came, and once the write has begun
    // when the setup finishes written units.
    int stop_signal() const;
    void report(EventKind kind, const QJsonObject& facts);
    upgrade::UnitJudgment judge(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info);
    // What the user does next with a unit that the run left written but not verified, or
    // half written: next_step and its command, for the finished event; empty otherwise.
    QJsonObject next_step() const;

    const Options& options_;
    const SequenceSetup& setup_;
    Reporter& reporter_;
    upgrade::UnitLocker locker_; // held until the run ends
    upgrade::Attempt attempt_;
    std::optional<bool> last_verify_matched_;
    bool began_ = false; // the attempt's unit was found
    QString serial_;     // the unit this run drives, once it is named or found
    bool write_began_ = false;
};

} // namespace cli
