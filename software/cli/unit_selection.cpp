/*
 * Finds the unit to drive by running dfu-util's list command afresh each time and accepting a
 * device only when the scan reports no issue. One function picks the unit, one confirms it just
 * before a write, and one polls until it is back. No listing is cached between them.
 */
#include "unit_selection.h"

#include "fault_reasons.h"

#include <QElapsedTimer>
#include <QThread>

namespace cli {

namespace {

// dfu-util lists only the devices that match its selector options.
DFU::RunOptions listing_only(const QStringList& selector) {
    DFU::RunOptions options;
    options.unit_arguments = selector;
    return options;
}

} // namespace

Selection select_unit(const QString& serial) {
    const QStringList selector = serial.isEmpty() ? QStringList() : QStringList{"-S", serial};
    Selection selection;
    selection.listing = DFU::run_command(DFU::list, {}, listing_only(selector));
    const DFU::ScanResult scan = DFU::scan_of_list_result(selection.listing);
    selection.listed = scan.devices;
    if (scan.issue == DFU::ListingIssue::none) {
        // front() relies on the scan reporting an issue whenever the list is empty.
        selection.unit = scan.devices.front();
    } else {
        selection.reason = reason_for(scan.issue, !serial.isEmpty());
    }
    return selection;
}

bool still_listed_alone(const DFU::DeviceItem& unit, bool only_this_unit) {
    const DFU::ScanResult scan =
        DFU::make_scan(listing_only(only_this_unit ? unit.selector_arguments() : QStringList()));
    return scan.issue == DFU::ListingIssue::none && scan.devices.front() == unit;
}

std::optional<DFU::DeviceItem> wait_for_unit(const QString& serial, int wait_ms, int poll_ms,
                                             const std::function<bool()>& give_up) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const DFU::ScanResult scan = DFU::make_scan(listing_only({"-S", serial}));
        if (scan.issue == DFU::ListingIssue::none) {
            return scan.devices.front();
        }
        // Ends early if the next sleep would overrun: with a wait of 2000 and a poll of 500, 1500
        // ms elapsed still sleeps, 1501 gives up. The bus is listed at least once, even with no
        // wait.
        if (give_up() || clock.elapsed() + poll_ms > wait_ms) {
            return std::nullopt;
        }
        QThread::msleep(poll_ms);
    }
}

} // namespace cli
