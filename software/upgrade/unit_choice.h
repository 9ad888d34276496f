#pragma once

#include "attempt.h"
#include "command.h"
#include "scan.h"
#include "unit_lock.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Which unit an attempt drives, and that nobody else drives it meanwhile.
namespace upgrade {

struct Selection {
    std::optional<DFU::DeviceItem> unit;
    DFU::ListingIssue issue = DFU::ListingIssue::no_unit; // none exactly when there is a unit
    DFU::CommandResult listing;                           // the list command's run
    std::vector<DFU::DeviceItem> listed;                  // every unit it showed
};

// Serials name units without regard to case.
bool same_serial(const QString& a, const QString& b);

// Without a serial the listing must show exactly one usable unit; with one, dfu-util lists
// only that unit, which must then be alone and ready. A serial that matches a listed unit's
// only in another case selects that unit.
Selection select_unit(const QString& serial, const DFU::RunOptions& options = {});

// Lists the bus right before a write: true only when this unit shows, unchanged, and alone.
// With `only_this_unit` dfu-util lists just the units matching its serial and path, so other
// units may come and go beside it; without, nothing else may be attached.
bool still_listed_alone(const DFU::DeviceItem& unit, bool only_this_unit,
                        const DFU::RunOptions& options = {});

// Polls the listing for the unit's serial until it shows, ready, or the time is up or
// `give_up` says so: the unit as it is listed again (its path may have changed). A fault of the
// computer's (the working files or the tool gone, the tool unable to run) ends the wait at
// once: no unit can be seen without them. Without a unit, the issue of the last listing.
Selection wait_for_unit(const QString& serial, int wait_ms, int poll_ms,
                        const std::function<bool()>& give_up);

// The listing issues that no waiting mends: the computer's own.
bool is_computers_listing_issue(DFU::ListingIssue issue);

// Holds the lock of the one unit a front end drives. Taking the lock of the serial held
// already keeps it; taking another serial's lets the first one go.
//
// The one rule of both front ends: a unit is driven only while its lock is held. A lock file
// that cannot be opened (another user's, a link planted at its name, a folder where none can
// be made) is no lock of ours: the unit is not ours to drive, whoever else may be driving it.
class UnitLocker {
public:
    enum class Claim {
        held,     // ours until released
        busy,     // another process drives the unit (holder_pid() names it)
        not_ours, // the lock file cannot be opened or made by this user
    };

    // holder: who takes the locks, noted in each lock held for whoever finds the unit busy.
    explicit UnitLocker(Origin holder) : holder(holder) {}

    Claim take(const QString& serial);
    void release();

    bool holds(const QString& serial) const;
    // A claim for this serial is kept: held, or known not to be ours.
    bool keeps(const QString& serial) const;
    // The open lock file while held (a writing dfu-util inherits it), else -1.
    int descriptor() const;
    // After a claim that failed: the lock file, and the process that holds it (0: unknown).
    QString path() const;
    qint64 holder_pid() const;
    // Who that process is, as it noted itself: "window", "cli" or "bench"; empty when unknown.
    QString holder_kind() const;

private:
    Origin holder;
    std::unique_ptr<support::UnitLock> lock;
    QString serial;
    bool locked = false;
    // Of the last claim that found the unit busy.
    QString failed_path;
    qint64 failed_holder = 0;
    QString failed_holder_kind;
};

} // namespace upgrade
