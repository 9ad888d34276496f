/*
 * Finds the unit to drive by running dfu-util's list command, and holds that unit's lock through
 * UnitLocker. select_unit makes the choice, wait_for_unit repeats it until the unit shows or the
 * wait ends, and still_listed_alone checks the choice again against a new listing. The selection
 * functions keep no state between calls, while UnitLocker remembers one lock and the details of
 * the last busy claim.
 */
#include "unit_choice.h"

#include <QElapsedTimer>
#include <QThread>

namespace upgrade {

namespace {

// dfu-util lists only the devices that match its selector options.
DFU::RunOptions listing_only(const QStringList& selector, DFU::RunOptions options = {}) {
    // Works on a copy, so the caller's options keep their own unit arguments.
    options.unit_arguments = selector;
    return options;
}

} // namespace

namespace {

// One listing, narrowed by -S when a serial is given. The unit is set only when the scan reports
// no issue, which must mean that at least one device is there for front().
Selection select_exactly(const QString& serial, const DFU::RunOptions& options) {
    const QStringList selector = serial.isEmpty() ? QStringList() : QStringList{"-S", serial};
    Selection selection;
    selection.listing = DFU::run_command(DFU::list, {}, listing_only(selector, options));
    const DFU::ScanResult scan = DFU::scan_of_list_result(selection.listing);
    selection.listed = scan.devices;
    selection.issue = scan.issue;
    if (scan.issue == DFU::ListingIssue::none) {
        selection.unit = scan.devices.front();
    }
    return selection;
}

} // namespace

bool same_serial(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

Selection select_unit(const QString& serial, const DFU::RunOptions& options) {
    Selection selection = select_exactly(serial, options);
    // Only "no unit" leads to the wider search; any other issue would not be mended by spelling
    // the serial differently.
    if (serial.isEmpty() || selection.issue != DFU::ListingIssue::no_unit) {
        return selection;
    }
    // dfu-util's -S compares exactly; a serial typed in another case names the unit all the
    // same. The unit is then selected by its serial as listed.
    const Selection all = select_exactly(QString(), options);
    QString listed;
    for (const DFU::DeviceItem& unit : all.listed) {
        if (same_serial(unit.serial, serial)) {
            listed = unit.serial;
            break;
        }
    }
    // Listing again by the exact serial applies the same checks as a direct match. Without a match
    // the first selection is returned with its no_unit issue.
    return listed.isEmpty() ? selection : select_exactly(listed, options);
}

bool still_listed_alone(const DFU::DeviceItem& unit, bool only_this_unit,
                        const DFU::RunOptions& options) {
    const DFU::ScanResult scan = DFU::make_scan(
        listing_only(only_this_unit ? unit.selector_arguments() : QStringList(), options));
    // The whole item is compared, so a unit that differs in any compared field since it was chosen
    // does not pass.
    return scan.issue == DFU::ListingIssue::none && scan.devices.front() == unit;
}

bool is_computers_listing_issue(DFU::ListingIssue issue) {
    return issue == DFU::ListingIssue::working_files_missing ||
           issue == DFU::ListingIssue::tool_not_proven ||
           issue == DFU::ListingIssue::tool_cannot_run;
}

Selection wait_for_unit(const QString& serial, int wait_ms, int poll_ms,
                        const std::function<bool()>& give_up) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Selection selection = select_unit(serial);
        if (selection.unit || is_computers_listing_issue(selection.issue)) {
            return selection;
        }
        // Stops when the next pause would overrun the time: with a wait of 1000 and a poll of 300,
        // a listing that ends at 750 is the last. The check follows the listing, so the bus is
        // listed at least once even with a wait of 0.
        if (give_up() || clock.elapsed() + poll_ms > wait_ms) {
            return selection;
        }
        QThread::msleep(poll_ms);
    }
}

UnitLocker::Claim UnitLocker::take(const QString& new_serial) {
    // A claim kept for this serial is answered without trying the lock again, also when the answer
    // was not_ours; release() is what allows a new try.
    if (lock && serial == new_serial) {
        return locked ? Claim::held : Claim::not_ours;
    }
    // The earlier lock goes before the new one is tried, so a failed take leaves neither unit
    // held.
    release();
    lock = std::make_unique<support::UnitLock>(new_serial);
    serial = new_serial;
    locked = lock->try_lock();
    if (locked) {
        lock->note_holder(origin_name(holder));
        return Claim::held;
    }
    // The lock object stays with locked false: keeps() is then true for this serial and holds()
    // false.
    if (lock->could_not_be_made()) {
        return Claim::not_ours;
    }
    // Another process's: not kept, so the next take tries again.
    const Claim busy = Claim::busy;
    // Copied before the reset, because path(), holder_pid() and holder_kind() fall back on these
    // once the lock object is gone.
    failed_path = lock->path();
    failed_holder = lock->holder_pid();
    failed_holder_kind = lock->holder_note();
    lock.reset();
    serial.clear();
    return busy;
}

void UnitLocker::release() {
    lock.reset();
    serial.clear();
    locked = false;
}

bool UnitLocker::holds(const QString& held_serial) const {
    return lock && locked && serial == held_serial;
}

bool UnitLocker::keeps(const QString& kept_serial) const {
    return lock && serial == kept_serial;
}

int UnitLocker::descriptor() const {
    return lock ? lock->descriptor() : -1;
}

QString UnitLocker::path() const {
    return lock ? lock->path() : failed_path;
}

qint64 UnitLocker::holder_pid() const {
    return lock ? lock->holder_pid() : failed_holder;
}

QString UnitLocker::holder_kind() const {
    return lock ? lock->holder_note() : failed_holder_kind;
}

} // namespace upgrade
